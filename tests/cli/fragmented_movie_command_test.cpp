// A fragmented movie through the command: `info` tells its frames and timecode as for a plain
// movie, and a conversion writes a file for each of its frames.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace {

TEST(FragmentedMovieCommand, InfoAndConversionSeeEveryFrame) {
  const std::string movie = moviefacts::FixturePath("frag_r10k_24_tc.mov");
  const auto info = clitest::RunMov2dpx({"info", movie});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(info.out.find("track 1: vide, codec R10k, 64x48, 48 samples"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("timecode start: 01:00:00:00 (timecode track)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("timecode duration: 00:00:02:00"), std::string::npos) << info.out;

  const auto dir = m2dtest::FreshDir("cli_fragmented", "convert");
  const auto run = clitest::RunMov2dpx({"-q", "-o", dir.string(), movie});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto paths = clitest::SplitLines(run.out);
  ASSERT_EQ(paths.size(), 48u);
  EXPECT_EQ(paths.back(), dir.string() + "/frag_r10k_24_tc_00047.dpx");
}

}  // namespace
