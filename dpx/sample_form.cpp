#include "dpx/sample_form.h"

#include <algorithm>
#include <array>
#include <limits>

namespace dpx {
namespace {

constexpr SampleForm rgb10(DPX_U16 packing, ByteOrder order, std::uint32_t rowAlignment) {
  return {kDescriptorRGB, 10, packing, order, 4, rowAlignment};
}

constexpr SampleForm packed(DPX_U8 descriptor, DPX_U8 bitDepth, std::uint32_t bytesPerPixel,
                            std::uint32_t rowAlignment = 1) {
  return {descriptor, bitDepth, kPacked, ByteOrder::bigEndian, bytesPerPixel, rowAlignment};
}

// How a codec stores a row: whole groups of `groupPixels` pixels in `groupBytes` bytes each, the
// row then padded to a multiple of `rowAlignment` bytes. A DPX form's groups are single pixels.
struct RowLayout {
  std::uint32_t groupPixels = 1;
  std::uint32_t groupBytes = 4;
  std::uint32_t rowAlignment = 1;
};

constexpr RowLayout rowsOf(const SampleForm& form) { return {1, form.bytesPerPixel, form.rowAlignment}; }

struct CodecRow {
  CodecForm codec;
  RowLayout rows;
  bool hasForm = true;  // false: only the frame size is known; the files are not images
};

constexpr CodecRow withForm(std::uint32_t codec, std::int16_t depth, SampleForm form) {
  return {{codec, depth, form}, rowsOf(form), true};
}

// Descriptor, depth and packing undefined, as the header of such a codec's files has them.
constexpr CodecRow rowsOnly(std::uint32_t codec, RowLayout rows) {
  return {{codec, 0, {0xFF, 0xFF, 0xFFFF, ByteOrder::bigEndian, 0, 0}}, rows, false};
}

// Every uncompressed codec whose frames have one size. The rows with a form were each checked by
// decoding DPX files of the codec's samples in ffmpeg and OpenImageIO and comparing the frames with
// the movie's own decoding; the frame sizes of all of them against the packets ffmpeg's encoders
// write. No DPX form names the layouts of v210 and v410 (components from the low bits of each word
// up; DPX fills words from the top), v308 (Cr Y Cb), b64a and 32-bit 'raw ' (ARGB), yuvs and yuv2
// (Y first), 4:1:1 and 4:2:0.
constexpr auto kCodecRows = std::to_array<CodecRow>({
    // 10-bit RGB in big-endian words, R in the top bits, padding at the bottom.
    withForm(FourCC("R10k"), 0, rgb10(kFilledMethodA, ByteOrder::bigEndian, 1)),
    withForm(FourCC("r10k"), 0, rgb10(kFilledMethodA, ByteOrder::bigEndian, 1)),
    // The same bits with the padding on top; rows padded to 64 pixels.
    withForm(FourCC("r210"), 0, rgb10(kFilledMethodB, ByteOrder::bigEndian, 256)),
    // Avid's 10-bit RGB: R10k's bits in little-endian words, rows padded to 64 pixels.
    withForm(FourCC("AVrp"), 0, rgb10(kFilledMethodA, ByteOrder::littleEndian, 256)),
    withForm(FourCC("b48r"), 0, packed(kDescriptorRGB, 16, 6)),
    withForm(FourCC("b16g"), 0, packed(kDescriptorLuma, 16, 2)),
    // 8-bit RGB; rows padded to a 16-bit boundary.
    withForm(FourCC("raw "), 24, packed(kDescriptorRGB, 8, 3, 2)),
    withForm(FourCC("RGBA"), 0, packed(kDescriptorRGBA, 8, 4)),
    withForm(FourCC("ABGR"), 0, packed(kDescriptorABGR, 8, 4)),
    // 8-bit 4:2:2 Cb Y Cr Y; a row holds whole pixel pairs.
    withForm(FourCC("2vuy"), 0, packed(kDescriptorCbYCrY, 8, 2, 4)),
    withForm(FourCC("v408"), 0, packed(kDescriptorCbYCrA, 8, 4)),
    // Six pixels in four words; rows padded to 128 bytes (48 pixels).
    rowsOnly(FourCC("v210"), {6, 16, 128}),
    rowsOnly(FourCC("v410"), {1, 4, 1}),
    rowsOnly(FourCC("v308"), {1, 3, 1}),
    // Two pixels share four bytes.
    rowsOnly(FourCC("yuv2"), {2, 4, 1}),
    rowsOnly(FourCC("b64a"), {1, 8, 1}),
});

constexpr auto kCodecForms = [] {
  std::array<CodecForm, std::ranges::count_if(kCodecRows, &CodecRow::hasForm)> forms{};
  std::size_t n = 0;
  for (const CodecRow& row : kCodecRows)
    if (row.hasForm) forms[n++] = row.codec;
  return forms;
}();

const CodecRow* rowOf(std::uint32_t codec, std::int16_t depth) {
  for (const CodecRow& row : kCodecRows) {
    if (row.codec.codec == codec && (row.codec.depth == 0 || row.codec.depth == depth)) return &row;
  }
  return nullptr;
}

constexpr std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

std::uint64_t rowBytes(const RowLayout& rows, DPX_U32 width) {
  const std::uint64_t groups = ceilDiv(width, rows.groupPixels == 0 ? 1 : rows.groupPixels);
  const std::uint64_t a = rows.rowAlignment == 0 ? 1 : rows.rowAlignment;
  return ceilDiv(groups * rows.groupBytes, a) * a;
}

std::uint64_t frameBytes(const RowLayout& rows, DPX_U32 width, DPX_U32 height) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(rowBytes(rows, width), std::uint64_t{height}, &bytes))
    return std::numeric_limits<std::uint64_t>::max();
  return bytes;
}

const char* descriptorName(DPX_U8 d) {
  switch (d) {
    case kDescriptorLuma:
      return "luma";
    case kDescriptorRGB:
      return "RGB";
    case kDescriptorRGBA:
      return "RGBA";
    case kDescriptorABGR:
      return "ABGR";
    case kDescriptorCbYCrY:
      return "CbYCrY 4:2:2";
    case kDescriptorCbYCrA:
      return "CbYCrA 4:4:4:4";
    default:
      return "user-defined";
  }
}

const char* packingName(DPX_U16 p) {
  switch (p) {
    case kPacked:
      return "packed";
    case kFilledMethodA:
      return "filled to 32-bit words (method A)";
    case kFilledMethodB:
      return "filled to 32-bit words (method B)";
    default:
      return "undefined packing";
  }
}

}  // namespace

std::span<const CodecForm> CodecForms() { return kCodecForms; }

std::optional<SampleForm> SampleFormOf(std::uint32_t codec, std::int16_t depth) {
  const CodecRow* row = rowOf(codec, depth);
  if (row == nullptr || !row->hasForm) return std::nullopt;
  return row->codec.form;
}

DPX_U32 LineEndPadding(const SampleForm& form, DPX_U32 width) {
  return static_cast<DPX_U32>(rowBytes(rowsOf(form), width) - std::uint64_t{width} * form.bytesPerPixel);
}

std::uint64_t PayloadSize(const SampleForm& form, DPX_U32 width, DPX_U32 height) {
  return frameBytes(rowsOf(form), width, height);
}

std::optional<std::uint64_t> CodecPayloadSize(std::uint32_t codec, std::int16_t depth, DPX_U32 width, DPX_U32 height) {
  const CodecRow* row = rowOf(codec, depth);
  if (row == nullptr) return std::nullopt;
  return frameBytes(row->rows, width, height);
}

std::string DescribeSampleForm(const SampleForm& form) {
  std::string text =
      std::to_string(form.bitDepth) + "-bit " + descriptorName(form.descriptor) + ", " + packingName(form.packing);
  if (form.bitDepth > 8) text += form.wordOrder == ByteOrder::littleEndian ? ", little-endian" : ", big-endian";
  return text;
}

std::string FourCCText(std::uint32_t code) {
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
    if (c >= 0x20 && c < 0x7F) s[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return s;
}

}  // namespace dpx
