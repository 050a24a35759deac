// DPX time code words: every frame of ffmpeg's timecode movies against ffprobe's start label advanced
// frame by frame, in display order for B-frames; movies without timecode; timecode media at another time scale or behind an edit,
// mapped through the movie; the timecode at the movie's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "tests/movie/movie_test_support.h"

namespace {

using m2dtest::MovieBuilder;

struct TimecodeFixture {
  const char* name;
  int fps;   // labels a second
  int drop;  // labels dropped at the start of each minute but every tenth
};

// 24 from 01:00:00:00; 23.976 across an hour; 25; 29.97 drop-frame across a minute and across ten
// minutes; 29.97 non-drop; 59.94 drop-frame; a timecode track after sound; moov first; 24 and
// 29.97 drop-frame across midnight, which ffmpeg's tracks do not mark as wrapping at 24 hours;
// fragmented movies, whose one timecode sample lasts nothing in one and a frame in the other.
const TimecodeFixture kTimecodeFixtures[] = {
    {"r10k_24_tc", 24, 0},        {"r10k_23976", 24, 0},      {"r210_25_tc", 25, 0},       {"v210_2997df_tc", 30, 2},
    {"v210_2997df_10min", 30, 2}, {"r10k_2997ndf_tc", 30, 0}, {"r10k_5994df_tc", 60, 4},   {"audio_first", 24, 0},
    {"faststart", 24, 0},         {"r10k_24_wrap", 24, 0},    {"r10k_2997df_wrap", 30, 2}, {"frag_r10k_24_tc", 24, 0},
    {"frag_moof_base", 24, 0},
};

TEST(MyMovieDpxTimecode, EveryFrameEqualsFfprobesStartAdvanced) {
  for (const TimecodeFixture& f : kTimecodeFixtures) {
    SCOPED_TRACE(f.name);
    const std::string path = moviefacts::FixturePath(std::string(f.name) + ".mov");
    const std::string start = written::FfprobeVideoTimecode(path);
    ASSERT_EQ(start.size(), 11u) << "ffprobe gives no timecode";
    auto movie = written::Open(path);
    ASSERT_NE(movie->movie(), nullptr);
    moviefacts::Label label = moviefacts::ParseLabel(start);
    const std::int32_t frames = movie->frameCount();
    ASSERT_GT(frames, 0);
    for (std::int32_t k = 0; k < frames; ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), moviefacts::Word(label, f.fps)) << "frame " << k;
      moviefacts::Advance(label, f.fps, f.drop);
    }
    EXPECT_EQ(movie->dpxTimecodeForFrame(frames), 0xFFFFFFFFu);
    EXPECT_EQ(movie->dpxTimecodeForFrame(-1), 0xFFFFFFFFu);
  }
}

// H.264 with B-frames: the frame shown k-th is the sample ffprobe gives the k-th presentation time,
// and its timecode is ffprobe's start label (the first picture's) advanced by that time in frames.
// (ffmpeg's fragmented movie has no edit list to skip the decoder's delay: its first picture is
// shown two frames in, and still carries the start label, as ffmpeg's timecode means it.)
TEST(MyMovieDpxTimecode, FramesShownInDisplayOrderCarryTheTimecodeOfWhenTheyAreShown) {
  for (const char* name : {"h264_bframes", "h264_negcts", "frag_h264_bframes"}) {
    SCOPED_TRACE(name);
    const std::string path = moviefacts::FixturePath(std::string(name) + ".mov");
    auto movie = written::Open(path);
    ASSERT_NE(movie->movie(), nullptr);
    const auto packets = moviefacts::Packets(name, moviefacts::VideoStreamIndex(moviefacts::Streams(name)));
    ASSERT_EQ(static_cast<std::size_t>(movie->frameCount()), packets.size());
    std::vector<std::size_t> shown(packets.size());
    std::iota(shown.begin(), shown.end(), 0);
    std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) { return packets[a].pts < packets[b].pts; });
    const std::int64_t firstPts = packets[shown.front()].pts;
    bool reordered = false;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const auto frame = static_cast<std::int32_t>(k);
      EXPECT_EQ(movie->presentedSampleForFrame(frame), static_cast<std::int32_t>(shown[k]));
      reordered = reordered || shown[k] != k;
      const moviefacts::Packet& p = packets[shown[k]];
      ASSERT_GT(p.duration, 0);
      moviefacts::Label label = moviefacts::ParseLabel(written::FfprobeVideoTimecode(path));
      for (std::int64_t f = 0; f < (p.pts - firstPts) / p.duration; ++f) moviefacts::Advance(label, 24, 0);
      EXPECT_EQ(movie->dpxTimecodeForPresentedFrame(frame), moviefacts::Word(label, 24));
      // The sample stored at that place carries the same label in copy mode.
      EXPECT_EQ(movie->dpxTimecodeForFrame(static_cast<std::int32_t>(shown[k])), moviefacts::Word(label, 24));
    }
    EXPECT_TRUE(reordered);
    EXPECT_EQ(movie->presentedSampleForFrame(movie->frameCount()), -1);
    EXPECT_EQ(movie->dpxTimecodeForPresentedFrame(movie->frameCount()), 0xFFFFFFFFu);
    EXPECT_EQ(movie->dpxTimecodeForPresentedFrame(-1), 0xFFFFFFFFu);
  }
}

// The fixtures' boundaries are really crossed: minute 1 drops labels 0 and 1, minute 10 none. The
// words carry the drop-frame flag (0x40) and, at 59.94, frame pairs with the odd frame in bit 15.
TEST(MyMovieDpxTimecode, DropFrameBoundaries) {
  auto minute = written::Open(moviefacts::FixturePath("v210_2997df_tc.mov"));
  ASSERT_NE(minute->movie(), nullptr);
  EXPECT_EQ(minute->dpxTimecodeForFrame(29), 0x00005969u);
  EXPECT_EQ(minute->dpxTimecodeForFrame(30), 0x00010042u);
  auto tenMinutes = written::Open(moviefacts::FixturePath("v210_2997df_10min.mov"));
  ASSERT_NE(tenMinutes->movie(), nullptr);
  EXPECT_EQ(tenMinutes->dpxTimecodeForFrame(29), 0x00095969u);
  EXPECT_EQ(tenMinutes->dpxTimecodeForFrame(30), 0x00100040u);
  auto fast = written::Open(moviefacts::FixturePath("r10k_5994df_tc.mov"));
  ASSERT_NE(fast->movie(), nullptr);
  EXPECT_EQ(fast->dpxTimecodeForFrame(59), 0x0000D969u);  // 00:00:59;59: pair 29, odd
  EXPECT_EQ(fast->dpxTimecodeForFrame(60), 0x00010042u);  // 00:01:00;04: pair 2
  auto hour = written::Open(moviefacts::FixturePath("r10k_23976.mov"));
  ASSERT_NE(hour->movie(), nullptr);
  EXPECT_EQ(hour->dpxTimecodeForFrame(0), 0x00595900u);
  EXPECT_EQ(hour->dpxTimecodeForFrame(23), 0x00595923u);
}

// Past 23:59:59 the labels start the next day at 00:00:00:00, as SMPTE 12M counts, not 24:00:00:00.
TEST(MyMovieDpxTimecode, MidnightWrapsToZero) {
  struct Case {
    const char* name;
    std::uint32_t frame3;
    std::uint32_t dropFlag;
  } const cases[] = {{"r10k_24_wrap", 0x23595923u, 0}, {"r10k_2997df_wrap", 0x23595969u, 0x40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto movie = written::Open(moviefacts::FixturePath(std::string(c.name) + ".mov"));
    ASSERT_NE(movie->movie(), nullptr);
    EXPECT_EQ(movie->dpxTimecodeForFrame(3), c.frame3);
    EXPECT_EQ(movie->dpxTimecodeForFrame(4), 0x00000000u | c.dropFlag);
    EXPECT_EQ(movie->dpxTimecodeForFrame(5), 0x00000001u | c.dropFlag);
  }
  // A track whose own definition allows negative times still gives day labels: frame -1 of the
  // count is the last label of the day before.
  const std::string dir = written::ScratchDir("dpx_tc_negative");
  MovieBuilder builder;
  builder.addVideo({.timeScale = 2400, .durations = std::vector<qt::TimeValue>(4, 100), .sampleSize = 8});
  builder.addTimecode({.def = {qt::tcNegTimesOK, 2400, 100, 24, 0}, .startFrame = -2});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "negative_start");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0x23595922u);
  EXPECT_EQ(movie->dpxTimecodeForFrame(1), 0x23595923u);
  EXPECT_EQ(movie->dpxTimecodeForFrame(2), 0x00000000u);
}

// A timecode track of several samples, each starting a new count: every frame gets its own
// sample's label, in any order of asking (the handler keeps the sample it read last).
TEST(MyMovieDpxTimecode, EachTimecodeSampleCountsFromItsOwnLabel) {
  const std::string dir = written::ScratchDir("dpx_tc_samples");
  MovieBuilder builder;
  builder.addVideo({.timeScale = 2400, .durations = std::vector<qt::TimeValue>(36, 100), .sampleSize = 8});
  // 01:00:00:00 for 12 frames, 02:00:00:00 for 12, 00:10:00:00 for the rest.
  builder.addTimecode({.def = {qt::tc24HourMax, 2400, 100, 24, 0},
                       .startFrame = 86400,
                       .duration = 1200,
                       .moreSamples = {{2 * 86400, 1200}, {14400, 1200}}});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "three_samples");
  ASSERT_NE(movie, nullptr);
  auto expected = [](std::int32_t k) -> std::uint32_t {
    if (k < 12) return 0x01000000u + static_cast<std::uint32_t>(k / 10 * 16 + k % 10);
    if (k < 24) return 0x02000000u + static_cast<std::uint32_t>((k - 12) / 10 * 16 + (k - 12) % 10);
    return 0x00100000u + static_cast<std::uint32_t>((k - 24) / 10 * 16 + (k - 24) % 10);
  };
  for (std::int32_t k : {0, 11, 12, 5, 30, 23, 24, 0, 35, 13}) {
    EXPECT_EQ(movie->dpxTimecodeForFrame(k), expected(k)) << "frame " << k;
  }
}

// A timecode track that ends before the video: the frames after it count on from its last label at
// its rate, whether the two media share a time scale or not.
TEST(MyMovieDpxTimecode, FramesPastAShorterTimecodeTrackCountOn) {
  struct Case {
    const char* name;
    qt::TimeScale videoScale;
    qt::TimeValue frameDuration;
    qt::TimeCodeDef def;
  } const cases[] = {
      {"same_scale", 2400, 100, {qt::tc24HourMax, 2400, 100, 24, 0}},
      {"ffmpeg_scales", 12288, 512, {0, 2400, 100, 24, 0}},
      {"timecode_in_frames", 12288, 512, {0, 24, 1, 24, 0}},
  };
  const std::string dir = written::ScratchDir("dpx_tc_short_track");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.addVideo(
        {.timeScale = c.videoScale, .durations = std::vector<qt::TimeValue>(48, c.frameDuration), .sampleSize = 8});
    // 36 frames of timecode from 01:00:00:00.
    builder.addTimecode({.def = c.def, .startFrame = 86400, .duration = 36 * c.def.frameDuration});
    auto movie = m2dtest::WriteAndOpen(builder, dir, c.name);
    ASSERT_NE(movie, nullptr);
    ASSERT_LT(qt::GetTrackDuration(movie->timecodeTrack()), qt::GetTrackDuration(movie->videoTrack()));
    moviefacts::Label label{1, 0, 0, 0};
    for (std::int32_t k = 0; k < 48; ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), moviefacts::Word(label, 24)) << "frame " << k;
      moviefacts::Advance(label, 24, 0);
    }
  }
}

TEST(MyMovieDpxTimecode, MoviesWithoutTimecodeGiveAllBitsSet) {
  for (const char* name : {"r10k_24_notc", "prores_25", "mjpeg_23976", "interlaced", "colr_gama_pasp", "empty_edit"}) {
    SCOPED_TRACE(name);
    auto movie = written::Open(moviefacts::FixturePath(std::string(name) + ".mov"));
    ASSERT_NE(movie->movie(), nullptr);
    ASSERT_FALSE(movie->hasTimeCodeTrack());
    qt::TimeCodeDef def{};
    qt::TimeCodeRecord rec{};
    EXPECT_EQ(movie->getTimeCodeAtTime(0, &def, &rec), qt::paramErr);
    for (std::int32_t k = 0; k <= movie->frameCount(); ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), 0xFFFFFFFFu) << "frame " << k;
    }
  }
}

// The word as the unchanged lookup gives it: the video media time handed to the timecode media.
std::uint32_t UnmappedWord(MyMovie& movie, std::int32_t k) {
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  long frameNumber = 0;
  const qt::TimeValue t = movie.getMediaTimeForFrame(k);
  if (qt::TCGetTimeCodeAtTime(qt::GetMediaHandler(movie.timecodeMedia()), t, &frameNumber, &def, &rec, nullptr) !=
      qt::noErr) {
    return 0xFFFFFFFF;
  }
  // DPX labels wrap at 24 hours, whatever the track's definition says.
  const bool drop = (def.flags & qt::tcDropFrame) != 0 && def.numFrames >= 30;
  moviefacts::Label l{rec.t.hours % 24, rec.t.minutes, rec.t.seconds, rec.t.frames, drop};
  return moviefacts::Word(l, def.numFrames);
}

// Where both media count in the same units from the same origin, the mapping through the movie
// gives exactly the unchanged lookup.
TEST(MyMovieDpxTimecode, MappingChangesNothingWhereTheMediaAgree) {
  for (const TimecodeFixture& f : kTimecodeFixtures) {
    auto movie = written::Open(moviefacts::FixturePath(std::string(f.name) + ".mov"));
    ASSERT_NE(movie->movie(), nullptr);
    ASSERT_EQ(qt::GetMediaTimeScale(movie->videoMedia()), qt::GetMediaTimeScale(movie->timecodeMedia())) << f.name;
    for (std::int32_t k = 0; k < movie->frameCount(); ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), UnmappedWord(*movie, k)) << f.name << " frame " << k;
    }
  }
  // Video and timecode media both in 2997ths, frames of 100, from 01:00:00:00 at 30 labels a second.
  const std::string dir = written::ScratchDir("dpx_tc_agree");
  MovieBuilder builder;
  builder.addVideo({.timeScale = 2997, .durations = std::vector<qt::TimeValue>(60, 100), .sampleSize = 8});
  builder.addTimecode({.def = {qt::tc24HourMax, 2997, 100, 30, 0}, .startFrame = 108000});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "ntsc_2997");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->getMediaTimeForFrame(45), 4500);
  EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0x01000000u);
  EXPECT_EQ(movie->dpxTimecodeForFrame(45), 0x01000115u);
  for (std::int32_t k = 0; k < 60; ++k) EXPECT_EQ(movie->dpxTimecodeForFrame(k), UnmappedWord(*movie, k)) << k;
}

TEST(MyMovieDpxTimecode, TimecodeMediaAtAnotherTimeScale) {
  const std::string dir = written::ScratchDir("dpx_tc_scales");
  // 24 fps video in 12288ths (as ffmpeg writes it), timecode in 2400ths from 01:00:00:00.
  MovieBuilder builder;
  builder.addVideo({.timeScale = 12288, .durations = std::vector<qt::TimeValue>(48, 512), .sampleSize = 8});
  builder.addTimecode({.def = {qt::tc24HourMax, 2400, 100, 24, 0}, .startFrame = 86400});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "video12288_tc2400");
  ASSERT_NE(movie, nullptr);
  moviefacts::Label label{1, 0, 0, 0};
  for (std::int32_t k = 0; k < 48; ++k) {
    ASSERT_EQ(movie->dpxTimecodeForFrame(k), moviefacts::Word(label, 24)) << "frame " << k;
    moviefacts::Advance(label, 24, 0);
  }
  // Handed over unchanged, frame 1's time (512) would name timecode frame 5.
  EXPECT_EQ(UnmappedWord(*movie, 1), 0x01000005u);
}

TEST(MyMovieDpxTimecode, VideoBehindAnEdit) {
  const std::string dir = written::ScratchDir("dpx_tc_edits");
  {
    // The video starts half a second into the movie; the timecode runs from the movie's start.
    MovieBuilder builder;
    builder.addVideo({.timeScale = 2400,
                      .durations = std::vector<qt::TimeValue>(24, 100),
                      .sampleSize = 8,
                      .edits = {{300, 0, 2400}}});
    builder.addTimecode({.def = {qt::tc24HourMax, 2400, 100, 24, 0}, .startFrame = 86400, .duration = 3600});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "leading_empty_edit");
    ASSERT_NE(movie, nullptr);
    moviefacts::Label label{1, 0, 0, 12};
    for (std::int32_t k = 0; k < 24; ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), moviefacts::Word(label, 24)) << "frame " << k;
      moviefacts::Advance(label, 24, 0);
    }
    EXPECT_EQ(UnmappedWord(*movie, 0), 0x01000000u) << "what the unchanged lookup would give";
  }
  {
    // The movie shows the media from its third frame on: frames 0 and 1 are never shown.
    MovieBuilder builder;
    builder.addVideo({.timeScale = 2400,
                      .durations = std::vector<qt::TimeValue>(24, 100),
                      .sampleSize = 8,
                      .edits = {{0, 200, 2200}}});
    builder.addTimecode({.def = {qt::tc24HourMax, 2400, 100, 24, 0}, .startFrame = 86400, .duration = 2200});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "media_offset_edit");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0xFFFFFFFFu);
    EXPECT_EQ(movie->dpxTimecodeForFrame(1), 0xFFFFFFFFu);
    moviefacts::Label label{1, 0, 0, 0};
    for (std::int32_t k = 2; k < 24; ++k) {
      ASSERT_EQ(movie->dpxTimecodeForFrame(k), moviefacts::Word(label, 24)) << "frame " << k;
      moviefacts::Advance(label, 24, 0);
    }
  }
}

// The first frame's excess over the average shifts every later frame's lookup, once the media walk
// has measured it.
TEST(MyMovieDpxTimecode, FirstFrameStartTimeShiftsLaterFrames) {
  const std::string dir = written::ScratchDir("dpx_tc_first_frame");
  MovieBuilder builder;
  builder.addVideo({.timeScale = 3000, .durations = {300, 100, 100, 100, 100, 50}, .sampleSize = 8});
  builder.addTimecode({.def = {qt::tc24HourMax, 3000, 100, 30, 0}, .startFrame = 0});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "long_first");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->dpxTimecodeForFrame(1), 0x00000003u) << "before the media walk: media time 300";
  movie->countMediaFrames(movie->videoMedia());
  ASSERT_EQ(movie->firstFrameStartTime(), 200);
  EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0x00000000u) << "frame 0 is never shifted";
  EXPECT_EQ(movie->dpxTimecodeForFrame(1), 0x00000001u);
  EXPECT_EQ(movie->dpxTimecodeForFrame(2), 0x00000002u);
}

TEST(MyMovieDpxTimecode, TimecodeAtTheMoviesEnd) {
  const std::string dir = written::ScratchDir("dpx_tc_end");
  // 10 seconds at 30 a second; the last frame's label is 00:00:09:29.
  MovieBuilder builder;
  builder.addVideo({.timeScale = 3000, .durations = std::vector<qt::TimeValue>(300, 100), .sampleSize = 4});
  builder.addTimecode({.def = {qt::tc24HourMax, 3000, 100, 30, 0}, .startFrame = 0});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "end");
  ASSERT_NE(movie, nullptr);
  const qt::TimeValue end = qt::GetMovieDuration(movie->movie());
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  ASSERT_EQ(movie->getTimeCodeAtTime(end, &def, &rec), qt::noErr);
  EXPECT_EQ(rec.t.hours, 0);
  EXPECT_EQ(rec.t.minutes, 0);
  EXPECT_EQ(rec.t.seconds, 10);
  EXPECT_EQ(rec.t.frames, 0);
  EXPECT_EQ(def.numFrames, 30);
  EXPECT_EQ(movie->getTimeCodeAtTime(end + 1, &def, &rec), qt::paramErr);
  EXPECT_EQ(movie->getTimecodeStringAtTime(end), "00:00:10:00");
  EXPECT_EQ(movie->getTimecodeStringAtTime(end + 1), "--:--:--:--");
  ASSERT_EQ(movie->getTimeCodeAtTime(end / 2, &def, &rec), qt::noErr);
  EXPECT_EQ(rec.t.seconds, 5);
  EXPECT_EQ(rec.t.frames, 0);
}

}  // namespace
