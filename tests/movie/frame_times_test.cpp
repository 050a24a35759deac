// Frame counting and timing: the sample-table lookup of getMediaTimeForFrame against the step-by-step
// walk on every frame of every fixture; the movie and media walks' averages; the start offsets; the
// assertion reports of a null movie or media.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "movie/media_walk.h"
#include "tests/movie/movie_test_support.h"

namespace {

using m2dtest::MovieBuilder;

// The lookup equals the walk for every index from -1 to two past the end, except -1 itself, where
// the walk would name frame 0 and the lookup names no frame.
void ExpectLookupEqualsWalk(MyMovie& movie, const std::string& label) {
  const std::int32_t frames = movie.frameCount();
  ASSERT_GT(frames, 0) << label;
  for (std::int32_t k = 0; k <= frames + 1; ++k) {
    ASSERT_EQ(movie.getMediaTimeForFrame(k), MediaTimeForFrameByWalking(movie.videoMedia(), k))
        << label << " frame " << k;
  }
  EXPECT_EQ(movie.getMediaTimeForFrame(frames), -1) << label;
  EXPECT_EQ(movie.getMediaTimeForFrame(frames + 1), -1) << label;
  EXPECT_EQ(movie.getMediaTimeForFrame(-1), -1) << label;
  EXPECT_EQ(movie.getMediaTimeForFrame(INT32_MIN), -1) << label;
  EXPECT_EQ(MediaTimeForFrameByWalking(movie.videoMedia(), -1), MediaTimeForFrameByWalking(movie.videoMedia(), 0));
}

TEST(MyMovieFrameTimes, LookupEqualsWalkOnEveryFfmpegFixture) {
  for (const std::string& name : m2dtest::AllFfmpegFixtures()) {
    auto movie = written::Open(moviefacts::FixturePath(name + ".mov"));
    ASSERT_NE(movie->movie(), nullptr) << name;
    ExpectLookupEqualsWalk(*movie, name);
    // And both equal ffprobe's packet times (intra-only codecs: presentation order is file order).
    const auto packets = moviefacts::Packets(name, moviefacts::VideoStreamIndex(moviefacts::Streams(name)));
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(movie->frameCount())) << name;
    const std::int64_t origin = packets.front().pts;
    for (std::size_t k = 0; k < packets.size(); ++k) {
      EXPECT_EQ(movie->getMediaTimeForFrame(static_cast<std::int32_t>(k)), packets[k].pts - origin)
          << name << " frame " << k;
    }
  }
}

TEST(MyMovieFrameTimes, LookupEqualsWalkOnWriterMadeDurations) {
  const std::string dir = written::ScratchDir("frame_times");
  struct Case {
    const char* name;
    qt::TimeScale scale;
    std::vector<qt::TimeValue> durations;
  } const cases[] = {
      {"irregular", 2400, {100, 37, 250, 1, 999, 60, 100, 2, 3000}},
      {"long_first_frame", 2400, {1000, 100, 100, 100, 100}},
      {"long_last_frame", 600, {25, 25, 25, 900}},
      {"one_frame", 600, {40}},
      {"two_frames", 600, {100, 300}},
      {"many_frames", 24000, std::vector<qt::TimeValue>(2000, 1001)},
  };
  for (const Case& c : cases) {
    MovieBuilder builder;
    builder.addVideo({.timeScale = c.scale, .durations = c.durations, .sampleSize = 8});
    auto movie = m2dtest::WriteAndOpen(builder, dir, c.name);
    ASSERT_NE(movie, nullptr);
    ExpectLookupEqualsWalk(*movie, c.name);
    qt::TimeValue start = 0;
    for (std::size_t k = 0; k < c.durations.size(); ++k) {
      EXPECT_EQ(movie->getMediaTimeForFrame(static_cast<std::int32_t>(k)), start) << c.name << " frame " << k;
      start += c.durations[k];
    }
  }
}

// The movie walk: count, first frame's duration and the average over the frames between the first
// and the last. Media and movie both count in 600ths here, so movie and media durations agree.
TEST(MyMovieFrameTimes, MovieWalkAverages) {
  struct Case {
    const char* name;
    std::vector<qt::TimeValue> durations;
    std::uint32_t count;
    qt::TimeValue average;
  } const cases[] = {
      {"one", {150}, 1, 150},
      {"two", {100, 300}, 2, 200},
      {"five_900", {150, 200, 200, 200, 150}, 5, 200},
      {"seven_900", {100, 140, 140, 140, 140, 140, 100}, 7, 140},
      {"six_middle_10", {5, 2, 3, 2, 3, 5}, 6, 3},  // 2.5 rounds up
      {"six_middle_7", {5, 2, 2, 2, 1, 5}, 6, 2},   // 1.75
  };
  const std::string dir = written::ScratchDir("movie_walk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.addVideo({.timeScale = 600, .durations = c.durations, .sampleSize = 8});
    auto movie = m2dtest::WriteAndOpen(builder, dir, c.name);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(qt::GetMovieTimeScale(movie->movie()), 600);
    EXPECT_EQ(movie->avgMovieFrameDuration(), c.average);
    const qt::TimeValue first = c.durations.front();
    EXPECT_EQ(movie->firstFrameMovieStartTime(), first > c.average ? first - c.average : 0);
    EXPECT_EQ(movie->countMovieFrames(movie->movie()), c.count);
    EXPECT_EQ(movie->avgMovieFrameDuration(), c.average) << "a second walk gives the same";
    // Where the video spans the movie, the video's own span is the movie's duration.
    if (c.count >= 3) {
      const qt::TimeValue movieDuration = qt::GetMovieDuration(movie->movie());
      const float middle = static_cast<float>(movieDuration - first - c.durations.back());
      EXPECT_EQ(c.average,
                static_cast<qt::TimeValue>(static_cast<double>(middle / static_cast<float>(c.count - 2)) + 0.5));
    }
  }
}

// A leading empty edit or a longer soundtrack does not inflate the movie walk's average: it is taken
// over the video's own span.
TEST(MyMovieFrameTimes, MovieWalkAverageIgnoresTimeWithoutVideo) {
  const std::string dir = written::ScratchDir("movie_walk_span");
  const std::vector<qt::TimeValue> six(6, 100);
  {
    MovieBuilder builder;
    builder.addVideo({.timeScale = 600, .durations = six, .sampleSize = 8, .edits = {{300, 0, 600}}});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "leading_empty_edit");
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(qt::GetMovieDuration(movie->movie()), 900);
    EXPECT_EQ(movie->avgMovieFrameDuration(), 100);
  }
  {
    MovieBuilder builder;
    builder.addVideo({.timeScale = 600, .durations = six, .sampleSize = 8});
    builder.addSound({.durations = std::vector<qt::TimeValue>(96, 1000)});  // 2 seconds
    auto movie = m2dtest::WriteAndOpen(builder, dir, "longer_sound");
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(qt::GetMovieDuration(movie->movie()), 1200);
    EXPECT_EQ(movie->avgMovieFrameDuration(), 100);
  }
  // ffmpeg's movie whose video starts half a second in, under a second of sound.
  auto movie = written::Open(moviefacts::FixturePath("empty_edit.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  const double perFrame = qt::GetMovieTimeScale(movie->movie()) / 24.0;
  EXPECT_NEAR(movie->avgMovieFrameDuration(), perFrame, 1.0);
}

// The media walk, which opening does not run: the average over the samples between the first and
// the last, and the first sample's excess over it.
TEST(MyMovieFrameTimes, MediaWalkAndStartOffsets) {
  struct Case {
    const char* name;
    std::vector<qt::TimeValue> durations;
    qt::TimeValue average;
    qt::TimeValue firstStart;
  } const cases[] = {
      {"long_first", {300, 100, 100, 100, 50}, 100, 200},
      {"short_first", {100, 300, 300, 300, 300}, 300, 0},
      {"one", {70}, 70, 0},
      {"two", {100, 300}, 200, 0},
      {"rounding", {10, 2, 3, 2, 3, 10}, 3, 7},
  };
  const std::string dir = written::ScratchDir("media_walk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.addVideo({.timeScale = 2400, .durations = c.durations, .sampleSize = 8});
    auto movie = m2dtest::WriteAndOpen(builder, dir, c.name);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->firstFrameStartTime(), 0) << "right after opening";
    EXPECT_EQ(movie->countMediaFrames(movie->videoMedia()), c.durations.size());
    EXPECT_EQ(movie->avgFrameDuration(), c.average);
    EXPECT_EQ(movie->firstFrameStartTime(), c.firstStart);
  }
}

TEST(MyMovieFrameTimes, NullMovieOrMediaIsReportedToTheAssertionHandler) {
  MyMovie movie;
  m2dtest::AssertionCapture assertions;
  m2dtest::LogCapture log;
  EXPECT_EQ(movie.countMovieFrames(nullptr), 0u);
  EXPECT_EQ(movie.countMediaFrames(nullptr), 0u);
  ASSERT_EQ(assertions.failures.size(), 2u);
  const struct {
    const char* method;
    int line;
    const char* description;
  } expected[] = {{"countMovieFrames:", 321, "NULL movie in countMovieFrames"},
                  {"countMediaFrames:", 390, "NULL Media in countMediaFrames"}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(assertions.failures[i].method, expected[i].method);
    EXPECT_EQ(assertions.failures[i].object, "MyMovie");
    EXPECT_EQ(assertions.failures[i].file, "MyMovie");
    EXPECT_EQ(assertions.failures[i].line, expected[i].line);
    EXPECT_EQ(assertions.failures[i].description, expected[i].description);
  }
  EXPECT_TRUE(log.messages.empty());
}

}  // namespace
