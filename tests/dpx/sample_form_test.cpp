// The codecs' DPX forms: how many bytes a stored frame takes (the rows the codecs pad), and the
// "QuickTime <codec>" description that records a file's codec.
#include "dpx/sample_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dpx/codec_description.h"

namespace {

std::uint32_t code(const std::string& c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8 | static_cast<unsigned char>(c[3]);
}

}  // namespace

TEST(SampleForm, StoredFrameSizesFollowEachCodecsRowPadding) {
  const struct {
    const char* codec;
    std::int16_t depth;
    DPX_U32 width, height;
    std::uint64_t payload;  // as ffmpeg's encoders write the frame
    DPX_U32 lineEndPadding;
  } cases[] = {
      {"R10k", 0, 321, 2, 321 * 4 * 2, 0}, {"r210", 0, 320, 2, 320 * 4 * 2, 0},  {"r210", 0, 360, 2, 384 * 4 * 2, 96},
      {"r210", 0, 1, 1, 256, 252},         {"AVrp", 0, 360, 2, 384 * 4 * 2, 96}, {"b48r", 0, 5, 2, 5 * 6 * 2, 0},
      {"raw ", 24, 321, 16, 964 * 16, 1},  // 16-bit rows
      {"2vuy", 0, 321, 16, 644 * 16, 2},   // whole pixel pairs
      {"v408", 0, 7, 3, 7 * 4 * 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codec << " " << c.width << "x" << c.height);
    const auto form = dpx::SampleFormOf(code(c.codec), c.depth);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(dpx::PayloadSize(*form, c.width, c.height), c.payload);
    EXPECT_EQ(dpx::LineEndPadding(*form, c.width), c.lineEndPadding);
  }
  // Only 24-bit raw is RGB; 32-bit raw is ARGB, which no DPX descriptor names.
  EXPECT_FALSE(dpx::SampleFormOf(dpx::FourCC("raw "), 32).has_value());
  for (const char* codec : {"v210", "v410", "v308", "b64a", "apcn", "avc1", "jpeg", "yuvs"}) {
    EXPECT_FALSE(dpx::SampleFormOf(code(codec), 24).has_value()) << codec;
  }
  EXPECT_EQ(dpx::kDecodedRgbForm, *dpx::SampleFormOf(dpx::FourCC("R10k"), 0));
}

TEST(CodecDescription, WrittenAndReadBack) {
  for (const char* codec : {"r10k", "R10k", "r210", "apcn", "raw ", "2vuy"}) {
    SCOPED_TRACE(codec);
    DPXImageElementHeader e;
    std::memset(&e, 0xEE, sizeof e);
    const std::uint32_t fourcc = code(codec);
    dpx::WriteCodecDescription(e, fourcc);
    EXPECT_EQ(std::string(e.description), std::string("QuickTime ") + codec);
    for (std::size_t i = 14; i < sizeof e.description; ++i) EXPECT_EQ(e.description[i], 0) << i;
    EXPECT_EQ(e.descriptor, 0xEE);  // only the description is written
    EXPECT_EQ(dpx::ReadCodecDescription(e), fourcc);
  }
  // Any other description names no codec.
  for (const char* text :
       {"", "QuickTime", "QuickTime r1", "QuickTime r210 (decoded)", "quicktime r210", "Avid r210"}) {
    SCOPED_TRACE(text);
    DPXImageElementHeader e{};
    std::memcpy(e.description, text, std::strlen(text));  // every text here is shorter than the field
    EXPECT_FALSE(dpx::ReadCodecDescription(e).has_value());
  }
}
