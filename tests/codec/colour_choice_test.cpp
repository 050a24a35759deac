/*
 * Checks how a movie's YCbCr matrix and sample range are settled. One half parses the raw bytes of
 * a colour tag into its codes and an optional range flag; the other picks a matrix and a range
 * from what the movie says, then what the stream says, then a fallback. The two halves are tested
 * apart: the choice tests pass bare codes and flags, not parsed tags.
 */
#include "codec/colour_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using codec::Matrix;

TEST(ColourTag, NclcAndNclxFormsAreRead) {
  const std::vector<std::uint8_t> nclc = {'n', 'c', 'l', 'c', 0, 1, 0, 1, 0, 6};
  const auto a = codec::ParseColourTag(nclc);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->primaries, 1);
  EXPECT_EQ(a->transfer, 1);
  EXPECT_EQ(a->matrix, 6);
  // The nclc form carries no range, so the flag has to stay empty rather than false: false would
  // count as an answer and keep the stream's range from being asked.
  EXPECT_FALSE(a->fullRange.has_value());

  // Codes are big-endian 16-bit values, so 0, 16 is transfer 16. The byte after them holds the
  // range flag in its top bit.
  const std::vector<std::uint8_t> nclxFull = {'n', 'c', 'l', 'x', 0, 9, 0, 16, 0, 9, 0x80};
  const auto b = codec::ParseColourTag(nclxFull);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->matrix, 9);
  EXPECT_EQ(b->fullRange, true);

  const std::vector<std::uint8_t> nclxVideo = {'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1, 0x00};
  EXPECT_EQ(codec::ParseColourTag(nclxVideo)->fullRange, false);
}

TEST(ColourTag, OtherFormsAndShortPayloadsAreNoTag) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {'n', 'c', 'l', 'c', 0, 1, 0, 1, 0},           // one byte short
      {'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1},        // nclx without its range byte
      {'p', 'r', 'o', 'f', 0, 0, 0, 0, 0, 0, 0, 0},  // an ICC profile
  };
  // The payload size names the failing case, as the four sizes differ: 0, 9, 10 and 12.
  for (const auto& payload : cases) EXPECT_FALSE(codec::ParseColourTag(payload).has_value()) << payload.size();
}

TEST(ColourChoice, MovieTagThenStreamTagThenPictureSize) {
  struct Case {
    std::optional<unsigned> movie;
    std::optional<unsigned> stream;
    int width;
    int height;
    Matrix expected;
  };
  // When neither code is usable the size decides, and one large dimension is enough: 1280x544
  // passes by width and 960x720 by height, while 1024x576 reaches neither and gets BT.601.
  const Case cases[] = {
      {1, 6, 720, 486, Matrix::kBt709},    // the movie's tag wins over the stream's
      {6, 1, 1920, 1080, Matrix::kBt601},  // ... and over the size
      {2, 1, 720, 576, Matrix::kBt709},    // unspecified in the movie: the stream's
      {std::nullopt, 5, 1920, 1080, Matrix::kBt601},
      {std::nullopt, 7, 720, 486, Matrix::kSmpte240},
      {9, std::nullopt, 720, 486, Matrix::kBt2020},
      {std::nullopt, std::nullopt, 1920, 1080, Matrix::kBt709},
      {std::nullopt, std::nullopt, 1280, 720, Matrix::kBt709},
      {std::nullopt, std::nullopt, 1280, 544, Matrix::kBt709},  // wide enough
      {std::nullopt, std::nullopt, 960, 720, Matrix::kBt709},   // tall enough
      {std::nullopt, std::nullopt, 720, 576, Matrix::kBt601},
      {std::nullopt, std::nullopt, 1024, 576, Matrix::kBt601},
      {std::nullopt, std::nullopt, 720, 486, Matrix::kBt601},
      {2, 2, 720, 480, Matrix::kBt601},    // unspecified in both
      {0, 8, 1920, 1080, Matrix::kBt709},  // identity and YCgCo name nothing the conversion applies
      {3, 11, 640, 480, Matrix::kBt601},   // reserved codes
  };
  for (const Case& c : cases) {
    // 99 in the failure message marks an absent code.
    EXPECT_EQ(codec::ChooseMatrix(c.movie, c.stream, c.width, c.height), c.expected)
        << c.movie.value_or(99) << " " << c.stream.value_or(99) << " " << c.width << "x" << c.height;
  }
}

TEST(ColourChoice, RangeFromTheMovieThenTheStreamElseVideoRange) {
  EXPECT_TRUE(codec::ChooseFullRange(true, false));
  EXPECT_FALSE(codec::ChooseFullRange(false, true));
  EXPECT_TRUE(codec::ChooseFullRange(std::nullopt, true));
  EXPECT_FALSE(codec::ChooseFullRange(std::nullopt, std::nullopt));
}

}  // namespace
