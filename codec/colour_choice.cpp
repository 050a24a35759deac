/*
 * Turns a colr payload into colour codes, and codes into the matrix and range for the conversion.
 * A source that is missing, or whose code gives no usable matrix, passes the choice on to the next
 * one. The functions share no state.
 */
#include "codec/colour_choice.h"

namespace codec {
namespace {

std::uint16_t LoadBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

std::optional<ColourTag> ParseColourTag(std::span<const std::uint8_t> payload) {
  // Four bytes of type and three 16-bit codes make 10; nclx needs an eleventh for its range flag.
  if (payload.size() < 10) return std::nullopt;
  const bool nclc = payload[0] == 'n' && payload[1] == 'c' && payload[2] == 'l' && payload[3] == 'c';
  const bool nclx = payload[0] == 'n' && payload[1] == 'c' && payload[2] == 'l' && payload[3] == 'x';
  if (!nclc && !(nclx && payload.size() >= 11)) return std::nullopt;
  ColourTag tag;
  tag.primaries = LoadBE16(payload.data() + 4);
  tag.transfer = LoadBE16(payload.data() + 6);
  tag.matrix = LoadBE16(payload.data() + 8);
  // The flag is the top bit. For nclc fullRange stays unset, which lets ChooseFullRange ask the
  // stream.
  if (nclx) tag.fullRange = (payload[10] & 0x80) != 0;
  return tag;
}

std::optional<Matrix> MatrixForCode(unsigned code) {
  switch (code) {
    case 1:
      return Matrix::kBt709;
    case 4:
      return Matrix::kFcc;
    case 5:  // BT.470 System B, G: the same coefficients as BT.601
    case 6:
      return Matrix::kBt601;
    case 7:
      return Matrix::kSmpte240;
    case 9:   // BT.2020 non-constant luminance
    case 10:  // constant luminance: the closest the conversion offers
      return Matrix::kBt2020;
    default:
      return std::nullopt;
  }
}

bool IsHighDefinition(int width, int height) { return width >= 1280 || height > 576; }

Matrix ChooseMatrix(std::optional<unsigned> movieCode, std::optional<unsigned> streamCode, int width, int height) {
  if (movieCode) {
    // A code of 2 (unspecified) gives no matrix, so the stream's code is tried next.
    if (const auto m = MatrixForCode(*movieCode)) return *m;
  }
  if (streamCode) {
    if (const auto m = MatrixForCode(*streamCode)) return *m;
  }
  return IsHighDefinition(width, height) ? Matrix::kBt709 : Matrix::kBt601;
}

bool ChooseFullRange(std::optional<bool> movieRange, std::optional<bool> streamRange) {
  // An explicit false counts too: it overrides a stream that says full range.
  if (movieRange) return *movieRange;
  return streamRange.value_or(false);
}

}  // namespace codec
