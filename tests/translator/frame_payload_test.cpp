// Frames whose bytes disagree with their description: a sample shorter than its codec's frame is a
// frame that cannot be got (skipped, logged, not listed); a description of 65535 x 65535 is that
// size, not -1 x -1; and a movie whose descriptions differ in codec or size is not converted,
// since one header describes the whole sequence. The frame sizes per codec are the codec table's,
// checked against the frames ffmpeg writes in the DPX form tests.
#include "translator/frame_payload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using m2dtest::LogCapture;
using trtest::Bytes;

namespace {

struct Translated {
  QTToDPXTranslator tr;
  LogCapture log;
};

void translate(Translated& t, const fs::path& movie) {
  t.tr.translateQtToDpx(movie.string(), std::nullopt, ".dpx", false, nullptr);
}

// Writes a movie of the one video track as dir/a.mov and translates it.
void translateShape(Translated& t, const fs::path& dir, const m2dtest::VideoShape& shape) {
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  ASSERT_EQ(b.write((dir / "a.mov").string()), qt::noErr) << b.firstError();
  translate(t, dir / "a.mov");
}

TEST(FramePayload, ShortSampleIsAFrameThatCannotBeGot) {
  const fs::path dir = trtest::freshDir("short_sample");
  m2dtest::VideoShape shape;  // r10k 16x8: 512 bytes a frame
  shape.durations.assign(4, 100);
  shape.samples = {m2dtest::sampleBytes(0, 0, 512), m2dtest::sampleBytes(0, 1, 100), m2dtest::sampleBytes(0, 2, 511),
                   m2dtest::sampleBytes(0, 3, 600)};
  Translated t;
  translateShape(t, dir, shape);
  EXPECT_EQ(t.tr.error(), 0);
  // The whole frame and the longer one are written, the bytes beyond a frame kept as they are.
  EXPECT_EQ(t.tr.filePathsArray(),
            (std::vector<std::string>{(dir / "a_00000.dpx").string(), (dir / "a_00003.dpx").string()}));
  EXPECT_EQ(m2dtest::ReadFileBytes(dir / "a_00003.dpx").size(), 2048u + 600);
  EXPECT_FALSE(fs::exists(dir / "a_00001.dpx"));
  EXPECT_FALSE(fs::exists(dir / "a_00002.dpx"));
  EXPECT_TRUE(t.log.contains("Error: frame 1: its sample holds 100 bytes, a r10k 16x8 frame takes 512!\n"));
  EXPECT_TRUE(t.log.contains("Error: could not get frame data for frame 1!\n"));
  EXPECT_TRUE(t.log.contains("Error: frame 2: its sample holds 511 bytes, a r10k 16x8 frame takes 512!\n"));
  EXPECT_TRUE(t.log.contains("Error: could not get frame data for frame 2!\n"));
  EXPECT_EQ(t.log.count("Error:"), 4u);
}

// The check covers every codec of the table, at the depth its row needs: a frame one byte short is
// refused, a whole one written; 32-bit 'raw ' (ARGB) has no known frame size, so nothing is refused.
TEST(FramePayload, ShortSamplesOfEachFixedSizeCodecAreRefused) {
  const struct {
    const char* name;
    const char* codec;
    std::int16_t depth;
    std::size_t frameBytes;  // of 16x8
    bool checked;
  } cases[] = {
      {"AVrp", "AVrp", 24, 256 * 8, true}, {"b16g", "b16g", 16, 32 * 8, true},
      {"raw24", "raw ", 24, 48 * 8, true}, {"RGBA", "RGBA", 32, 64 * 8, true},
      {"ABGR", "ABGR", 32, 64 * 8, true},  {"v210", "v210", 24, 128 * 8, true},
      {"raw32", "raw ", 32, 64 * 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("short_sample_") + c.name);
    m2dtest::VideoShape shape;
    shape.codec = qt::OSType{static_cast<std::uint8_t>(c.codec[0])} << 24 |
                  qt::OSType{static_cast<std::uint8_t>(c.codec[1])} << 16 |
                  qt::OSType{static_cast<std::uint8_t>(c.codec[2])} << 8 | static_cast<std::uint8_t>(c.codec[3]);
    shape.depth = c.depth;
    shape.durations.assign(2, 100);
    shape.samples = {m2dtest::sampleBytes(0, 0, c.frameBytes), m2dtest::sampleBytes(0, 1, c.frameBytes - 1)};
    Translated t;
    translateShape(t, dir, shape);
    EXPECT_EQ(t.tr.error(), 0);
    EXPECT_TRUE(fs::exists(dir / "a_00000.dpx"));
    EXPECT_EQ(fs::exists(dir / "a_00001.dpx"), !c.checked);
    EXPECT_EQ(t.log.contains("Error: frame 1: its sample holds " + std::to_string(c.frameBytes - 1) + " bytes, a " +
                             c.codec + " 16x8 frame takes " + std::to_string(c.frameBytes) + "!\n"),
              c.checked);
  }
}

TEST(FramePayload, LargestDescriptionIsItsSizeNotMinusOne) {
  const fs::path dir = trtest::freshDir("size_65535");
  hostile::HandMovie m;
  Bytes d = m.imageDescription();
  hostile::put32At(d, 32, 0xFFFFFFFFu);  // width and height 65535
  m.videoDescription = d;
  ASSERT_TRUE(hostile::writeFile((dir / "a.mov").string(), m.bytes()));

  Translated t;
  translate(t, dir / "a.mov");
  EXPECT_EQ(t.tr.totalFrames(), 3);
  EXPECT_EQ(t.tr.dpxHeader().imageInfo.pixelsPerLine, 65535u);
  EXPECT_EQ(t.tr.dpxHeader().imageInfo.numLines, 65535u);
  EXPECT_TRUE(t.tr.filePathsArray().empty());
  EXPECT_TRUE(t.log.contains("Error: frame 0: its sample holds 64 bytes, a r10k 65535x65535 frame takes 17179344900!\n"));
  EXPECT_EQ(t.log.count("Error: could not get frame data for frame "), 3u);
}

// Two frames of one description, then two of a second one.
fs::path twoDescriptions(const fs::path& dir, qt::OSType codec2, std::int16_t width2, const std::string& name2) {
  m2dtest::VideoShape shape;
  shape.durations.assign(2, 100);
  m2dtest::MovieBuilder b;
  const m2dtest::BuiltTrack& v = b.addVideo(shape);
  const Bytes desc = m2dtest::imageDescription(codec2, width2, shape.height, 24, name2, {});
  qt::OwnedHandle dh = qt::NewHandle(static_cast<long>(desc.size()));
  std::copy(desc.begin(), desc.end(), dh->data());
  const Bytes frames = m2dtest::sampleBytes(0, 9, 2 * static_cast<std::size_t>(width2) * shape.height * 4);
  qt::OwnedHandle data = qt::NewHandle(static_cast<long>(frames.size()));
  std::copy(frames.begin(), frames.end(), data->data());
  EXPECT_EQ(qt::BeginMediaEdits(v.media), qt::noErr);
  EXPECT_EQ(qt::AddMediaSample(v.media, data.get(), 0, frames.size(), 100, dh.get(), 2, 0, nullptr), qt::noErr);
  EXPECT_EQ(qt::EndMediaEdits(v.media), qt::noErr);
  EXPECT_EQ(qt::InsertMediaIntoTrack(v.track, 50, 200, 200, 0x10000), qt::noErr);
  const fs::path path = dir / "a.mov";
  EXPECT_EQ(b.write(path.string()), qt::noErr) << b.firstError();
  return path;
}

TEST(FramePayload, DescriptionsOfAnotherSizeOrCodecAreRefused) {
  const struct {
    const char* name;
    qt::OSType codec;
    std::int16_t width;
    const char* error;
  } cases[] = {
      {"other_size", qt::FOUR_CHAR_CODE("r10k"), 32,
       "Error: sample description 2 of the video (r10k 32x8) differs from description 1 (r10k 16x8); the frames of "
       "one DPX sequence share one header, so the movie is not converted!\n"},
      {"other_codec", qt::FOUR_CHAR_CODE("r210"), 16,
       "Error: sample description 2 of the video (r210 16x8) differs from description 1 (r10k 16x8); the frames of "
       "one DPX sequence share one header, so the movie is not converted!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("descriptions_") + c.name);
    const fs::path movie = twoDescriptions(dir, c.codec, c.width, "second");
    Translated t;
    translate(t, movie);
    EXPECT_EQ(t.tr.totalFrames(), 4);
    EXPECT_TRUE(t.tr.filePathsArray().empty());
    EXPECT_TRUE(t.log.contains(c.error));
    EXPECT_EQ(trtest::entries(dir), std::vector<std::string>{"a.mov"});
  }
}

TEST(FramePayload, DescriptionsThatDifferOnlyInNameShareTheHeader) {
  const fs::path dir = trtest::freshDir("descriptions_same_shape");
  const fs::path movie = twoDescriptions(dir, qt::FOUR_CHAR_CODE("r10k"), 16, "another name");
  qt::OwnedMovie opened;
  ASSERT_EQ(qt::NewMovieFromFilePath(movie.string(), &opened), qt::noErr);
  ASSERT_EQ(qt::GetMediaSampleDescriptionCount(qt::GetTrackMedia(qt::GetMovieIndTrack(opened.get(), 1))), 2);
  Translated t;
  translate(t, movie);
  EXPECT_EQ(t.tr.filePathsArray().size(), 4u);
  EXPECT_EQ(t.log.count("Error:"), 0u);
}

}  // namespace
