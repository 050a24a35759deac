// Which YCbCr matrix and range a movie's pictures are converted to RGB with: the movie's colr tag,
// else what the stream itself says, else what its picture size implies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace codec {

// The colour tag of a video sample description (colr, in its nclc or nclx form).
struct ColourTag {
  std::uint16_t primaries = 2;  // codes of ISO/IEC 23001-8; 2: unspecified
  std::uint16_t transfer = 2;
  std::uint16_t matrix = 2;
  std::optional<bool> fullRange;  // only the nclx form says
};

// The tag held by a colr payload; none for other forms (an ICC profile) or a payload too short.
std::optional<ColourTag> ParseColourTag(std::span<const std::uint8_t> payload);

enum class Matrix : std::uint8_t { kBt709, kBt601, kSmpte240, kBt2020, kFcc };

// The matrix a code names; none for the codes that name none (0 RGB, 2 unspecified, reserved
// values) or one the conversion cannot apply.
std::optional<Matrix> MatrixForCode(unsigned code);

// BT.709 from 1280 pixels wide or more than 576 lines, BT.601 below.
bool IsHighDefinition(int width, int height);

// The first of: the movie's tag, the stream's own tag, the size's standard matrix.
Matrix ChooseMatrix(std::optional<unsigned> movieCode, std::optional<unsigned> streamCode, int width, int height);

// Full range when the movie's tag says so, else when the stream says so; video range otherwise.
bool ChooseFullRange(std::optional<bool> movieRange, std::optional<bool> streamRange);

}  // namespace codec
