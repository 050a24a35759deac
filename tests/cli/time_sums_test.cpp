// Movies whose times pass what 32 bits hold: sample durations, and edits, that sum past 2^31 and
// 2^32. Every frame such a movie shows is written, or the movie is refused with the reason; never
// exit 0 with fewer files than frames. The conversion, verify and info agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::size_t DpxFilesIn(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".dpx";
  return n;
}

TEST(TimeSums, PastThirtyTwoBitsEveryShownFrameIsWrittenOrTheMovieIsRefused) {
  const fs::path dir = m2dtest::FreshDir("cli_time_sums", "table");
  using Stts = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  using Elst = std::vector<std::tuple<std::uint32_t, std::int32_t, std::uint32_t>>;
  const struct {
    const char* name;
    Stts stts;
    Elst elst;
    std::size_t shown;  // frames shown; 0: the walk cannot be made, the movie is refused
  } cases[] = {
      {"just_under_2_31", {{8, 0x0FFFFFFF}}, {}, 8},
      {"durations_sum_to_2_31", {{8, 0x10000000}}, {}, 0},
      {"durations_of_0xFFFFFFFF", {{8, 0xFFFFFFFF}}, {}, 0},
      {"one_duration_past_2_31", {{7, 100}, {1, 0x80000000}}, {}, 0},
      // The second sample shown from media time 2^31 - 16: the media ends past 2^31.
      {"an_edit_into_media_past_2_31", {{2, 0x7FFFFFF0}}, {{100, 0x7FFFFFF0, 0x10000}}, 0},
      {"edits_sum_past_2_32", {{8, 100}}, {{0x90000000, 0, 0x10000}, {0x90000000, 0, 0x10000}}, 0},
      {"edits_within_2_31", {{8, 100}}, {{400, 400, 0x10000}, {400, 0, 0x10000}}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hostile::HandMovie m;
    m.withTimecode = false;
    m.movieTimeScale = m.mediaTimeScale = 2400;
    std::uint32_t count = 0;
    for (const auto& [n, delta] : c.stts) count += n;
    m.samples.assign(count, hostile::Bytes(512, 0x5A));
    m.stts = c.stts;
    m.stsc = {{1, count, 1}};
    m.elst = c.elst;
    const std::string movie = (dir / (std::string(c.name) + ".mov")).string();
    ASSERT_TRUE(hostile::writeFile(movie, m.bytes()));
    const fs::path out = dir / c.name;
    fs::create_directories(out);

    const clitest::RunResult info = clitest::RunMov2dpx({"info", movie});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    const clitest::RunResult convert = clitest::RunMov2dpx({"-q", "--shown-frames", "-o", out.string(), movie});
    const clitest::RunResult verify = clitest::RunMov2dpx({"verify", "--shown-frames", movie, out.string()});
    if (c.shown > 0) {
      EXPECT_EQ(convert.exitStatus, 0) << convert.err;
      EXPECT_EQ(DpxFilesIn(out), c.shown);
      EXPECT_EQ(verify.exitStatus, 0) << verify.out << verify.err;
      EXPECT_EQ(info.out.find("cannot be told"), std::string::npos) << info.out;
    } else {
      const std::string reason = "its video track's times pass 2147483647";
      EXPECT_EQ(convert.exitStatus, 1);
      EXPECT_NE(convert.err.find(reason), std::string::npos) << convert.err;
      EXPECT_EQ(DpxFilesIn(out), 0u);
      EXPECT_EQ(verify.exitStatus, 1);
      EXPECT_NE((verify.out + verify.err).find(reason), std::string::npos) << verify.out << verify.err;
      EXPECT_NE(
          info.out.find("frames: " + std::to_string(count) + " stored; the frames shown cannot be told: " + reason),
          std::string::npos)
          << info.out;
    }
    // Every stored frame, without the edit list: all of them, or a failure.
    fs::remove_all(out);
    fs::create_directories(out);
    const clitest::RunResult stored = clitest::RunMov2dpx({"-q", "-o", out.string(), movie});
    if (stored.exitStatus == 0) {
      EXPECT_EQ(DpxFilesIn(out), count);
    } else {
      EXPECT_EQ(stored.exitStatus, 1) << stored.err;
    }
  }
}

// An edit list whose edits are all empty shows nothing of the stored frames.
TEST(TimeSums, AnEditListThatShowsNothingIsRefused) {
  const fs::path dir = m2dtest::FreshDir("cli_time_sums", "shows_nothing");
  hostile::HandMovie m;
  m.withTimecode = false;
  m.samples.assign(3, hostile::Bytes(512, 0x5A));
  m.elst = {{300, -1, 0x10000}};
  const std::string movie = (dir / "empty_edits.mov").string();
  ASSERT_TRUE(hostile::writeFile(movie, m.bytes()));
  for (const auto& args : {std::vector<std::string>{"-q", "--shown-frames", "-o", dir.string(), movie},
                           std::vector<std::string>{"verify", "--shown-frames", movie, dir.string()}}) {
    SCOPED_TRACE(args.front());
    const clitest::RunResult r = clitest::RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("the edit list shows no frames"), std::string::npos) << r.out << r.err;
  }
  EXPECT_EQ(DpxFilesIn(dir), 0u);
}

}  // namespace
