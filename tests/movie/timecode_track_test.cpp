// Adding a timecode track: the track, its media, its 38-byte description and its 4-byte sample at
// the video's real frame rate; the DPX timecode it then gives; a flattened copy as ffprobe reads it;
// the failures that change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/movie/movie_test_support.h"
#include "tests/support/hostile_movie.h"

namespace {

using m2dtest::MovieBuilder;

struct AddCase {
  const char* label;
  std::string source;        // ffmpeg fixture name, or "" for a writer-made movie
  qt::TimeScale builtScale;  // writer-made: time scale and per-frame duration
  qt::TimeValue builtDuration;
  std::int32_t builtFrames;
  std::int16_t builtWidth;
  std::int16_t builtHeight;
  qt::TimeValue frameDuration;  // expected in the definition
  std::uint8_t fps;             // expected labels a second
};

const std::vector<AddCase>& AddCases() {
  static const std::vector<AddCase> kCases = {
      {"ffmpeg 23.976", "mjpeg_23976", 0, 0, 0, 0, 0, 1001, 24},
      {"ffmpeg 24", "r10k_24_notc", 0, 0, 0, 0, 0, 512, 24},
      {"ffmpeg 25", "prores_25", 0, 0, 0, 0, 0, 512, 25},
      {"ffmpeg 29.97", "interlaced", 0, 0, 0, 0, 0, 1001, 30},
      {"ffmpeg 60", "r10k_60", 0, 0, 0, 0, 0, 256, 60},
      {"59.94", "", 60000, 1001, 120, 16, 8, 1001, 60},
      {"720x486 at 2997", "", 2997, 100, 2997, 720, 486, 100, 30},
  };
  return kCases;
}

// The source movie of a case, as a file: the fixture itself, or a writer-made movie.
std::string SourceOf(const AddCase& c, const std::string& dir) {
  if (!c.source.empty()) return moviefacts::FixturePath(c.source + ".mov");
  MovieBuilder builder;
  builder.addVideo({.width = c.builtWidth,
                    .height = c.builtHeight,
                    .timeScale = c.builtScale,
                    .durations = std::vector<qt::TimeValue>(static_cast<std::size_t>(c.builtFrames), c.builtDuration),
                    .sampleSize = 8});
  const std::string path = dir + "/source.mov";
  EXPECT_EQ(builder.write(path), qt::noErr) << builder.firstError();
  return path;
}

// The tkhd fields of the n-th track of a file: volume, width and height (16.16).
struct TrackHeader {
  std::int16_t volume = -1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t flags = 0;
};
TrackHeader TrackHeaderOf(const hostile::Bytes& file, int nth) {
  TrackHeader h;
  const auto at = hostile::findAtom(file, {"moov", "trak", "tkhd"}, nth);
  if (!at) return h;
  h.flags = hostile::get32At(file, *at + 8) & 0xFFFFFF;
  h.volume = static_cast<std::int16_t>((file[*at + 44] << 8) | file[*at + 45]);
  h.width = hostile::get32At(file, *at + 84);
  h.height = hostile::get32At(file, *at + 88);
  return h;
}

TEST(MyMovieTimecodeTrack, AddedTrackDescriptionSampleAndTimecode) {
  for (const AddCase& c : AddCases()) {
    SCOPED_TRACE(c.label);
    const std::string dir = written::ScratchDir(std::string("add_tc_") + std::to_string(&c - AddCases().data()));
    const std::string source = SourceOf(c, dir);
    auto movie = written::Open(source);
    ASSERT_NE(movie->movie(), nullptr);
    ASSERT_FALSE(movie->hasTimeCodeTrack());
    const long tracksBefore = qt::GetMovieTrackCount(movie->movie());
    const qt::TimeScale scale = qt::GetMediaTimeScale(movie->videoMedia());
    const qt::TimeValue videoDuration = qt::GetMediaDuration(movie->videoMedia());

    ASSERT_EQ(movie->addDummyTimecodeTrackToMovie(), qt::noErr);
    EXPECT_FALSE(movie->hasTimeCodeTrack()) << "the flag keeps what opening found";
    ASSERT_EQ(qt::GetMovieTrackCount(movie->movie()), tracksBefore + 1);
    const qt::Track track = qt::GetMovieIndTrack(movie->movie(), tracksBefore + 1);
    ASSERT_EQ(movie->timecodeTrack(), track);
    const qt::Media media = movie->timecodeMedia();
    ASSERT_EQ(qt::GetTrackMedia(track), media);
    EXPECT_FALSE(qt::GetTrackEnabled(track));
    qt::OSType type = 0;
    qt::GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(type, qt::TimeCodeMediaType);
    EXPECT_EQ(qt::GetMediaTimeScale(media), scale);
    EXPECT_EQ(qt::GetMediaDuration(media), videoDuration);
    EXPECT_EQ(qt::GetMediaSampleCount(media), 1);
    long flags = -1;
    ASSERT_EQ(qt::TCGetTimeCodeFlags(qt::GetMediaHandler(media), &flags), qt::noErr);
    EXPECT_EQ(flags & qt::tcdfShowTimeCode, 0) << "the timecode display is off";
    // The first video track refers to it.
    const long refs = qt::GetTrackReferenceCount(movie->videoTrack(), qt::TimeCodeTrackReferenceType);
    ASSERT_GE(refs, 1);
    EXPECT_EQ(qt::GetTrackReference(movie->videoTrack(), qt::TimeCodeTrackReferenceType, refs), track);

    // The description, as the movie services hand it back in memory.
    qt::OwnedHandle desc = qt::NewHandle(0);
    qt::GetMediaSampleDescription(media, 1, desc.get());
    ASSERT_EQ(qt::GetHandleSize(desc.get()), 38);
    qt::TimeCodeDescription tcd{};
    std::memcpy(&tcd, desc->data(), sizeof tcd);
    // Fields of the packed record are copied out before they are compared (no reference to them).
    const struct {
      std::int32_t value;
      std::int32_t expected;
      const char* field;
    } fields[] = {
        {tcd.descSize, 38, "description size"},
        {static_cast<std::int32_t>(tcd.dataFormat), static_cast<std::int32_t>(qt::TimeCodeMediaType), "data format"},
        {tcd.resvd1, 0, "reserved"},
        {tcd.resvd2, 0, "reserved"},
        {tcd.flags, 0, "flags"},
        {tcd.timeCodeDef.flags, qt::tc24HourMax, "definition flags"},
        {tcd.timeCodeDef.fTimeScale, scale, "time scale"},
        {tcd.timeCodeDef.frameDuration, c.frameDuration, "frame duration (the real one, not the placeholder 100)"},
        {tcd.timeCodeDef.numFrames, c.fps, "frames per second"},
        {tcd.timeCodeDef.padding, 0, "reserved byte"},
        {tcd.srcReference, 0, "source reference"},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.field;

    // The sample: frame number 0, big-endian, lasting the whole video.
    qt::OwnedHandle sample = qt::NewHandle(0);
    long size = 0;
    qt::TimeValue sampleTime = -1, sampleDuration = 0;
    ASSERT_EQ(qt::GetMediaSample(media, sample.get(), 0, &size, 0, &sampleTime, &sampleDuration, nullptr, nullptr, 1,
                                 nullptr, nullptr),
              qt::noErr);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(m2dtest::Be32(sample->data()), 0u);
    EXPECT_EQ(sampleTime, 0);
    EXPECT_EQ(sampleDuration, videoDuration);

    // 00:00:00:00 at frame 0, one label further each frame.
    moviefacts::Label label{};
    const std::int32_t frames = movie->frameCount();
    for (std::int32_t k = 0; k < frames; ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), moviefacts::Word(label, c.fps)) << "frame " << k;
      moviefacts::Advance(label, c.fps, 0);
    }
    if (c.fps == 30 && frames > 45) {
      EXPECT_EQ(movie->dpxTimecodeForFrame(45), 0x00000115u);
    }

    // A flattened copy: ffprobe sees timecode 00:00:00:00 on the video and the same packets.
    const std::string flat = dir + "/flat.mov";
    m2dtest::LogCapture log;
    ASSERT_EQ(movie->flattenToFile(flat, 0), qt::noErr);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(written::FfprobeVideoTimecode(flat), "00:00:00:00");
    EXPECT_EQ(written::VideoPacketHashes(flat), written::VideoPacketHashes(source));
    const hostile::Bytes bytes = m2dtest::ReadFileBytes(flat);
    const TrackHeader header = TrackHeaderOf(bytes, static_cast<int>(tracksBefore));
    EXPECT_EQ(header.width, static_cast<std::uint32_t>(static_cast<std::int32_t>(movie->frameSize().width)) << 16);
    EXPECT_EQ(header.height, 20u << 16);
    EXPECT_EQ(header.volume, 0);
    EXPECT_EQ(header.flags & 1u, 0u) << "stored disabled";
    auto reopened = written::Open(flat);
    ASSERT_NE(reopened->movie(), nullptr);
    EXPECT_TRUE(reopened->hasTimeCodeTrack());
    for (std::int32_t k = 0; k < frames; ++k) {
      ASSERT_EQ(reopened->dpxTimecodeForFrame(k), movie->dpxTimecodeForFrame(k)) << "frame " << k;
    }
  }
}

// A frame width with a fraction: the track takes its integer part.
TEST(MyMovieTimecodeTrack, TrackWidthIsTheFrameWidthsIntegerPart) {
  const std::string dir = written::ScratchDir("add_tc_width");
  MovieBuilder builder;
  builder.addVideo({.width = 1919, .height = 8, .sampleSize = 8});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "w1919");
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->addDummyTimecodeTrackToMovie(), qt::noErr);
  ASSERT_EQ(movie->flattenToFile(dir + "/flat.mov", 0), qt::noErr);
  EXPECT_EQ(TrackHeaderOf(m2dtest::ReadFileBytes(dir + "/flat.mov"), 1).width, 1919u << 16);
}

TEST(MyMovieTimecodeTrack, AMovieWithoutVideoIsLeftUnchanged) {
  const std::string dir = written::ScratchDir("add_tc_no_video");
  MovieBuilder builder;
  builder.addSound({});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "sound_only");
  ASSERT_NE(movie, nullptr);
  const std::uint32_t sizeBefore = movie->getMovieResourceSize();
  EXPECT_EQ(movie->addDummyTimecodeTrackToMovie(), qt::invalidTrack);
  EXPECT_EQ(movie->addDummyTimecodeTrackToMovie(), -2009);
  EXPECT_EQ(qt::GetMovieTrackCount(movie->movie()), 1);
  EXPECT_EQ(movie->timecodeTrack(), nullptr);
  EXPECT_EQ(movie->getMovieResourceSize(), sizeBefore);
  MyMovie unopened;
  EXPECT_EQ(unopened.addDummyTimecodeTrackToMovie(), -2009);
}

// Rates a timecode definition cannot hold give -50 before anything is added; a movie's own
// timecode track stays the one that is read.
TEST(MyMovieTimecodeTrack, RatesThatDoNotFitChangeNothing) {
  const std::string dir = written::ScratchDir("add_tc_bad_rates");
  struct Case {
    const char* name;
    qt::TimeScale scale;
    qt::TimeValue duration;
  } const cases[] = {{"600_fps", 600, 1}, {"256_fps", 256, 1}, {"a_third_fps", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.addVideo({.timeScale = c.scale, .durations = std::vector<qt::TimeValue>(4, c.duration), .sampleSize = 8});
    builder.addTimecode({.def = {qt::tc24HourMax, c.scale, c.duration, 24, 0}, .startFrame = 86400});
    auto movie = m2dtest::WriteAndOpen(builder, dir, c.name);
    ASSERT_NE(movie, nullptr);
    const qt::Track own = movie->timecodeTrack();
    ASSERT_NE(own, nullptr);
    const std::uint32_t frame0 = movie->dpxTimecodeForFrame(0);
    EXPECT_EQ(movie->addDummyTimecodeTrackToMovie(), qt::paramErr);
    EXPECT_EQ(qt::GetMovieTrackCount(movie->movie()), 2);
    EXPECT_EQ(movie->timecodeTrack(), own);
    EXPECT_EQ(movie->dpxTimecodeForFrame(0), frame0);
  }
}

// The same track from another starting label; labels the rate has no room for are refused.
TEST(MyMovieTimecodeTrack, StartingLabel) {
  const std::string dir = written::ScratchDir("add_tc_start");
  MovieBuilder builder;
  builder.addVideo({.timeScale = 2500, .durations = std::vector<qt::TimeValue>(30, 100), .sampleSize = 8});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "v25");
  ASSERT_NE(movie, nullptr);
  qt::TimeCodeRecord bad{};
  bad.t = {1, 0, 0, 25};
  EXPECT_EQ(movie->addTimecodeTrackToMovie(bad), qt::paramErr);
  bad.t = {24, 0, 0, 0};
  EXPECT_EQ(movie->addTimecodeTrackToMovie(bad), qt::paramErr);
  EXPECT_EQ(qt::GetMovieTrackCount(movie->movie()), 1);
  qt::TimeCodeRecord start{};
  start.t = {10, 59, 59, 24};
  ASSERT_EQ(movie->addTimecodeTrackToMovie(start), qt::noErr);
  EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0x10595924u);
  EXPECT_EQ(movie->dpxTimecodeForFrame(1), 0x11000000u);
  EXPECT_EQ(movie->dpxTimecodeForFrame(29), 0x11000103u);
}

}  // namespace
