// The codecs' DPX forms: how many bytes a stored frame takes (the rows the codecs pad), checked
// against the frames ffmpeg writes, and the "QuickTime <codec>" description that records a file's
// codec.
#include "dpx/sample_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dpx/codec_description.h"
#include "platform/quicktime/api/movies.h"
#include "tests/support/test_files.h"

namespace {

std::uint32_t code(const std::string& c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8 | static_cast<unsigned char>(c[3]);
}

// The codec, depth and first sample size of the video of a movie file, read through the movie
// services.
struct FirstFrame {
  qt::OSType codec = 0;
  std::int16_t depth = 0;
  long size = -1;
};

FirstFrame firstFrameOf(const std::string& path) {
  FirstFrame f;
  qt::OwnedMovie movie;
  if (qt::NewMovieFromFilePath(path, &movie) != qt::noErr) return f;
  qt::Media media =
      qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType));
  qt::OwnedHandle desc = qt::NewHandle(0);
  qt::OwnedHandle data = qt::NewHandle(0);
  if (media == nullptr || qt::GetMediaSample(media, data.get(), 0, &f.size, 0, nullptr, nullptr, desc.get(), nullptr, 1,
                                             nullptr, nullptr) != qt::noErr)
    return f;
  const auto* id = reinterpret_cast<const qt::ImageDescription*>(desc->data());
  f.codec = id->cType;
  f.depth = id->depth;
  return f;
}

}  // namespace

TEST(SampleForm, CodecFrameSizesAreTheFramesFfmpegWrites) {
  const auto dir = m2dtest::FreshDir("dpx", "payload_sizes");
  // Widths that are no multiple of the codecs' row padding (48 pixels for v210, 64 for r210 and
  // AVrp), and odd ones where the encoder takes them.
  const struct {
    const char* tag;
    const char* encoder;
    const char* pixelFormat;
    int width;
  } cases[] = {
      {"R10k", "r10k", "rgb48le", 70},         {"r210", "r210", "rgb48le", 70},
      {"v210", "v210", "yuv422p10le", 70},     {"v410", "v410", "yuv444p10le", 70},
      {"v308", "v308", "yuv444p", 70},         {"v408", "v408", "yuva444p", 70},
      {"2vuy", "rawvideo", "uyvy422", 71},     {"yuv2", "rawvideo", "yuyv422", 70},
      {"b48r", "rawvideo", "rgb48be", 70},     {"b64a", "rawvideo", "rgba64be", 70},
      {"AVrp", "avrp", "rgb48le", 71},         {"b16g", "rawvideo", "gray16be", 71},
      {"raw ", "rawvideo", "rgb24", 71},       {"RGBA", "rawvideo", "rgba", 71},
      {"ABGR", "rawvideo", "abgr", 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string path = (dir / (std::string(c.tag) + ".mov")).string();
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(c.width) +
                            "x6:rate=24 -frames:v 1 -c:v " + c.encoder + " -pix_fmt " + c.pixelFormat + " -tag:v '" +
                            c.tag + "' '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const FirstFrame f = firstFrameOf(path);
    ASSERT_EQ(f.codec, code(c.tag));
    EXPECT_EQ(dpx::CodecPayloadSize(f.codec, f.depth, static_cast<DPX_U32>(c.width), 6),
              static_cast<std::uint64_t>(f.size));
  }
  EXPECT_EQ(dpx::CodecPayloadSize(code("r10k"), 24, 64, 48), 64u * 48 * 4);
  EXPECT_EQ(dpx::CodecPayloadSize(code("apch"), 24, 64, 48), std::nullopt);
  // 32-bit 'raw ' (ARGB) is not known here.
  EXPECT_EQ(dpx::CodecPayloadSize(code("raw "), 32, 64, 48), std::nullopt);
  EXPECT_EQ(dpx::CodecPayloadSize(code("b64a"), 24, 0xFFFFFFFFu, 0xFFFFFFFFu), UINT64_MAX);
}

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
  // The depth and the fiel that the header's fields cannot say, after the code.
  const struct {
    dpx::RecordedVideo video;
    const char* text;
  } records[] = {
      {{code("raw "), 32, 0, 0}, "QuickTime raw  32-bit"},
      {{code("R10k"), 0, 2, 9}, "QuickTime R10k fiel 2/9"},
      {{code("raw "), 16, 2, 14}, "QuickTime raw  16-bit fiel 2/14"},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.text);
    DPXImageElementHeader e{};
    dpx::WriteCodecDescription(e, r.video);
    EXPECT_EQ(std::string(e.description, strnlen(e.description, sizeof e.description)), r.text);
    EXPECT_EQ(dpx::ReadRecordedVideo(e), r.video);
    EXPECT_EQ(dpx::ReadCodecDescription(e), r.video.codec);
  }
  // Any other description names no codec.
  for (const char* text :
       {"", "QuickTime", "QuickTime r1", "QuickTime r210 (decoded)", "quicktime r210", "Avid r210",
        "QuickTime raw  0-bit", "QuickTime raw  32-bit ", "QuickTime R10k fiel 2", "QuickTime R10k fiel 0/1",
        "QuickTime R10k 10-bits"}) {
    SCOPED_TRACE(text);
    DPXImageElementHeader e{};
    std::memcpy(e.description, text, std::strlen(text));  // every text here is shorter than the field
    EXPECT_FALSE(dpx::ReadCodecDescription(e).has_value());
  }
}
