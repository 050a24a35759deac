// Timecode text: invented labels (rates, drop-frame minutes, 24-hour wraps, -1), the rate taken from
// the video's real sample durations, and text read from timecode tracks of ffmpeg-made movies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "movie/MyMovie.h"
#include "movie/invented_timecode.h"
#include "tests/support/fixture_facts.h"
#include "tests/movie/written_movie_oracle.h"
#include "tests/support/movie_builder.h"

namespace {

struct InventCase {
  std::uint32_t frames;
  std::uint32_t rate;
  bool dropFrame;
  const char* text;
};

TEST(InventedTimecode, LabelsOfFrameCounts) {
  const InventCase cases[] = {
      {0, 30, false, " 00:00:00:00"},
      {0, 30, true, " 00:00:00;00"},
      {1800, 30, false, " 00:01:00:00"},
      {1800, 30, true, " 00:01:00;02"},
      {1799, 30, true, " 00:00:59;29"},
      {1801, 30, true, " 00:01:00;03"},
      {17982, 30, false, " 00:09:59:12"},
      {17982, 30, true, " 00:10:00;00"},
      {107892, 30, true, " 01:00:00;00"},
      {2589407, 30, true, " 23:59:59;29"},
      {2589408, 30, true, " 00:00:00;00"},
      {2592000, 30, false, " 00:00:00:00"},
      {0xFFFFFFFFu, 30, false, " 00:12:56:15"},
      {0xFFFFFFFFu, 30, true, " 16:01:25;11"},
      {6, 6, false, " 00:00:01:00"},
      {86400u * 24 - 1, 24, false, " 23:59:59:23"},
      {86400u * 24, 24, false, " 00:00:00:00"},
      // 60 labels a second drop four labels a minute, as SMPTE 12M counts 59.94.
      {3599, 60, true, " 00:00:59;59"},
      {3600, 60, true, " 00:01:00;04"},
      {35963, 60, true, " 00:09:59;59"},
      {35964, 60, true, " 00:10:00;00"},
      {215784, 60, true, " 01:00:00;00"},
      {5178815, 60, true, " 23:59:59;59"},
      {5178816, 60, true, " 00:00:00;00"},
      // Rates that are not multiples of 30 drop two labels.
      {1500, 25, true, " 00:01:00;02"},
      // Very low rates: second 0 has no more labels than are dropped; nothing wraps below zero.
      {119, 2, true, " 00:00:59;01"},
      {120, 2, true, " 00:01:01;00"},
      {59, 1, true, " 00:00:59;00"},
      {60, 1, true, " 00:01:01;00"},
      {61, 1, false, " 00:01:01:00"},
  };
  for (const InventCase& c : cases) {
    EXPECT_EQ(movie::InventTimecodeText(c.frames, c.rate, c.dropFrame), c.text)
        << c.frames << " frames at " << c.rate << (c.dropFrame ? " DF" : " NDF");
  }
}

TEST(InventedTimecode, RateFromTimeScaleAndFrameDuration) {
  struct Case {
    qt::TimeScale scale;
    qt::TimeValue duration;
    std::uint32_t rate;
  } const cases[] = {
      {3000, 100, 30}, {2997, 100, 30}, {600, 100, 6},    {12288, 512, 24}, {12288, 100, 123}, {24000, 1001, 24},
      {30000, 1001, 30}, {60000, 1001, 60}, {3, 2, 2},    {2997, 0, 30},    {0, 0, 30},        {-600, 100, 30},
      {600, -100, 30}, {1, 1000, 30},     {2147483647, 1, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movie::InventedTimecodeRate(c.scale, c.duration), c.rate) << c.scale << " / " << c.duration;
  }
}

// A written builder movie opened as a MyMovie.
std::unique_ptr<MyMovie> OpenBuilt(m2dtest::MovieBuilder& builder, const std::string& path) {
  if (builder.write(path) != qt::noErr) return nullptr;
  auto movie = written::Open(path);
  if (movie->movie() == nullptr) return nullptr;
  return movie;
}

TEST(MyMovieTimecodeStrings, InventedRateComesFromTheVideosRealSampleDurations) {
  struct Case {
    qt::TimeScale scale;
    std::vector<qt::TimeValue> durations;
    std::int32_t frames;
    bool dropFrame;
    const char* text;
  } const cases[] = {
      {600, {100, 100, 100, 100}, 6, false, " 00:00:01:00"},
      // ffmpeg's 24 fps time scale: the placeholder average of 100 would count 123 labels a second.
      {12288, {512, 512, 512, 512}, 24, false, " 00:00:01:00"},
      {2997, {100, 100, 100, 100, 100}, 1800, true, " 00:01:00;02"},
      {60000, {1001, 1001, 1001, 1001}, 3600, true, " 00:01:00;04"},
      // First and last samples are left out of the average: 100 here, so 30 labels a second.
      {3000, {300, 100, 100, 100, 50}, 30, false, " 00:00:01:00"},
      {600, {200}, 3, false, " 00:00:01:00"},        // one sample: its duration
      {600, {100, 300}, 3, false, " 00:00:01:00"},   // two samples: their mean
  };
  const std::string dir = written::ScratchDir("invented_rate");
  int index = 0;
  for (const Case& c : cases) {
    m2dtest::MovieBuilder builder;
    builder.addVideo({.timeScale = c.scale, .durations = c.durations, .sampleSize = 16});
    auto movie = OpenBuilt(builder, dir + "/case" + std::to_string(index++) + ".mov");
    ASSERT_NE(movie, nullptr) << builder.firstError();
    EXPECT_EQ(movie->avgFrameDuration(), 100) << "the placeholder stays for the conversion";
    EXPECT_EQ(movie->inventTimecodeStringForFrameCount(c.frames, c.dropFrame), c.text) << "time scale " << c.scale;
  }
}

TEST(MyMovieTimecodeStrings, MovieTimesAndDurationsWithoutATimecodeTrack) {
  const std::string dir = written::ScratchDir("invented_movie_times");
  m2dtest::MovieBuilder builder;
  // 24 frames a second in media time 2400; the movie counts in 600ths, 25 units a frame.
  builder.addVideo({.timeScale = 2400, .durations = std::vector<qt::TimeValue>(48, 100), .sampleSize = 16});
  auto movie = OpenBuilt(builder, dir + "/v24.mov");
  ASSERT_NE(movie, nullptr) << builder.firstError();
  ASSERT_FALSE(movie->hasTimeCodeTrack());
  const qt::TimeValue perFrame = movie->avgMovieFrameDuration();
  ASSERT_GT(perFrame, 0);
  EXPECT_EQ(movie->inventTimecodeStringAtMovieTime(24 * perFrame, false), " 00:00:01:00");
  EXPECT_EQ(movie->getTimecodeStringAtTime(25 * perFrame + perFrame / 2), " 00:00:01:01");
  EXPECT_EQ(movie->getDurationAsTimecodeString(), " 00:00:02:00");
  // Truncation toward zero: a little less than minus one frame is -1 frames, all bits set.
  EXPECT_EQ(movie->getTimecodeStringForTimeDifference(-(perFrame + perFrame / 2)),
            movie::InventTimecodeText(0xFFFFFFFFu, 24, false));
  EXPECT_EQ(movie->getTimecodeStringForTimeDifference(perFrame * 3 - 1), " 00:00:00:02");
}

// ffmpeg's movies count in 1000ths of a second, where a 24 fps frame lasts 41.67 units: the frames
// of a movie time come from the exact frame duration, not from the rounded average of 42.
TEST(MyMovieTimecodeStrings, MovieTimeScale1000CountsWholeFrames) {
  struct Case {
    const char* fixture;
    const char* duration;
    const char* oneSecond;  // the text of 1000 units, as a difference and (invented) as a time
  } const cases[] = {
      {"r10k_24_tc", "00:00:02:00", "00:00:01:00"},
      {"r10k_24_notc", " 00:00:02:00", " 00:00:01:00"},
      {"r10k_24_100", " 00:00:04:04", " 00:00:01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto movie = written::Open(moviefacts::FixturePath(std::string(c.fixture) + ".mov"));
    ASSERT_NE(movie->movie(), nullptr);
    ASSERT_EQ(qt::GetMovieTimeScale(movie->movie()), 1000);
    ASSERT_EQ(movie->avgMovieFrameDuration(), 42) << "the rounded average the texts no longer divide by";
    EXPECT_EQ(movie->getDurationAsTimecodeString(), c.duration);
    EXPECT_EQ(movie->getTimecodeStringForTimeDifference(1000), c.oneSecond);
    EXPECT_EQ(movie->getTimecodeStringForTimeDifference(-1000), movie->getTimecodeStringForFrameCount(-24));
    EXPECT_EQ(movie->inventTimecodeStringAtMovieTime(1000, false), " 00:00:01:00");
    EXPECT_EQ(movie->inventTimecodeStringAtMovieTime(60000, true), " 00:01:00;02");
  }
}

TEST(MyMovieTimecodeStrings, AnObjectWithoutAMovie) {
  MyMovie movie;
  EXPECT_EQ(movie.getDurationAsTimecodeString(), " 00:00:00:00");
  EXPECT_EQ(movie.getTimecodeStringForFrameCount(1800), " 00:01:00:00");
  EXPECT_EQ(movie.inventTimecodeStringForFrameCount(1800, true), " 00:01:00;02");
  EXPECT_EQ(movie.getTimecodeStringAtTime(12345), " 00:00:00:00") << "no average frame duration: 0 frames";
}

// The movie time at which video frame k is shown.
qt::TimeValue MovieTimeOfFrame(MyMovie& movie, std::int32_t k) {
  qt::TimeValue mediaTime = -1, duration = 0;
  qt::SampleNumToMediaTime(movie.videoMedia(), k + 1, &mediaTime, &duration);
  return qt::MediaTimeToTrackTime(mediaTime, movie.videoTrack());
}

struct TrackFixture {
  const char* name;
  int fps;
  int drop;
};

// Every frame's text from the track equals ffprobe's starting label advanced frame by frame; the
// invented drop-frame text of the same frame numbers agrees with it.
TEST(MyMovieTimecodeStrings, TrackTextFollowsFfprobeFrameByFrame) {
  const TrackFixture fixtures[] = {{"v210_2997df_tc", 30, 2},
                                   {"v210_2997df_10min", 30, 2},
                                   {"r10k_5994df_tc", 60, 4},
                                   {"r10k_24_tc", 24, 0},
                                   {"r210_25_tc", 25, 0}};
  for (const TrackFixture& f : fixtures) {
    const std::string path = moviefacts::FixturePath(std::string(f.name) + ".mov");
    const std::string start = written::FfprobeVideoTimecode(path);
    ASSERT_EQ(start.size(), 11u) << f.name << ": ffprobe gives no timecode";
    auto movie = written::Open(path);
    ASSERT_NE(movie->movie(), nullptr) << f.name;
    ASSERT_TRUE(movie->hasTimeCodeTrack()) << f.name;
    moviefacts::Label label = moviefacts::ParseLabel(start);
    const bool dropFrame = f.drop > 0;
    const std::int32_t startFrame = m2dtest::frameNumberOf(label.h, label.m, label.s, label.f, f.fps, dropFrame);
    const std::int32_t frames = movie->frameCount();
    ASSERT_GT(frames, 0);
    for (std::int32_t k = 0; k < frames; ++k) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "%02d:%02d:%02d%c%02d", label.h, label.m, label.s,
                    dropFrame ? ';' : ':', label.f);
      ASSERT_EQ(movie->getTimecodeStringAtTime(MovieTimeOfFrame(*movie, k)), expected) << f.name << " frame " << k;
      if (dropFrame) {
        ASSERT_EQ(movie->inventTimecodeStringForFrameCount(startFrame + k, true), std::string(" ") + expected)
            << f.name << " frame " << k;
      }
      moviefacts::Advance(label, f.fps, f.drop);
    }
  }
}

// The text from a timecode track is the timecode services' counted string, taken as it comes.
TEST(MyMovieTimecodeStrings, TrackTextIsTheServicesCountedString) {
  auto movie = written::Open(moviefacts::FixturePath("v210_2997df_tc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  ASSERT_NE(movie->timecodeMedia(), nullptr);
  const qt::MediaHandler handler = qt::GetMediaHandler(movie->timecodeMedia());
  auto servicesText = [&](const qt::TimeCodeDef& def, const qt::TimeCodeRecord& rec) {
    unsigned char counted[32] = {};
    EXPECT_EQ(qt::TCTimeCodeToString(handler, &def, &rec, counted), qt::noErr);
    return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]);
  };
  for (std::int32_t k : {0, 29, 30, 59, 119}) {
    const qt::TimeValue t = MovieTimeOfFrame(*movie, k);
    qt::TimeCodeDef def{};
    qt::TimeCodeRecord rec{};
    long frameNumber = 0;
    const qt::TimeValue tcTime = qt::TrackTimeToMediaTime(t, movie->timecodeTrack());
    ASSERT_EQ(qt::TCGetTimeCodeAtTime(handler, tcTime, &frameNumber, &def, &rec, nullptr), qt::noErr);
    EXPECT_EQ(movie->getTimecodeStringAtTime(t), servicesText(def, rec)) << "frame " << k;
  }
  // A count is a length from 00:00:00:00 in the track's counting, not a place in the track.
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  long frameNumber = 0;
  ASSERT_EQ(qt::TCGetTimeCodeAtTime(handler, 0, &frameNumber, &def, &rec, nullptr), qt::noErr);
  for (std::int32_t n : {0, 1799, 1800, 17982}) {
    qt::TimeCodeRecord counted{};
    ASSERT_EQ(qt::TCFrameNumberToTimeCode(handler, n, &def, &counted), qt::noErr);
    EXPECT_EQ(movie->getTimecodeStringForFrameCount(n), servicesText(def, counted)) << n << " frames";
  }
  EXPECT_EQ(movie->getTimecodeStringForFrameCount(1800), "00:01:00;02");
  // Past the end of the movie the track holds no media.
  EXPECT_EQ(movie->getTimecodeStringAtTime(qt::GetMovieDuration(movie->movie()) + 1000), "--:--:--:--");
}

}  // namespace
