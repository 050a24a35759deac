// A fragmented movie through the command: `info` tells its frames and timecode as for a plain
// movie, and a conversion writes a file for each of its frames. Fragments whose samples hold no
// bytes are refused by every command that reads the movie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/hostile_movie.h"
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

// ffmpeg's fragments (tfhd: base offset, default duration, size and flags; trun: data offset and
// the first sample's flags) rewritten in place, each atom keeping its length, so that every sample's
// size is 0 by one of the three places a size comes from.
TEST(FragmentedMovieCommand, SamplesOfNoBytesAreRefusedByEveryCommand) {
  const auto dir = m2dtest::FreshDir("cli_fragmented", "zero_sizes");
  const std::string source = (dir / "source.mov").string();
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 4 -c:v r10k "
                          "-movflags frag_keyframe+empty_moov '" + source + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const hostile::Bytes original = m2dtest::ReadFileBytes(source);
  using Patch = std::function<void(hostile::Bytes&, std::size_t tfhd, std::size_t trun)>;
  const struct {
    const char* name;
    Patch patch;
  } cases[] = {
      // The default size of tfhd set to 0.
      {"tfhd", [](hostile::Bytes& b, std::size_t tfhd, std::size_t) { hostile::put32At(b, tfhd + 28, 0); }},
      // Each run gives its sample's size (0) in place of the first sample's flags.
      {"trun", [](hostile::Bytes& b, std::size_t, std::size_t trun) {
         hostile::put32At(b, trun + 8, 0x201);
         hostile::put32At(b, trun + 20, 0);
       }},
      // tfhd names a description in place of a default size: trex's, which ffmpeg writes as 0, holds.
      {"trex", [](hostile::Bytes& b, std::size_t tfhd, std::size_t) {
         const std::uint32_t duration = hostile::get32At(b, tfhd + 24);
         const std::uint32_t flags = hostile::get32At(b, tfhd + 32);
         hostile::put32At(b, tfhd + 8, 0x2B);
         hostile::put32At(b, tfhd + 24, 1);
         hostile::put32At(b, tfhd + 28, duration);
         hostile::put32At(b, tfhd + 32, flags);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hostile::Bytes bytes = original;
    ASSERT_EQ(hostile::get32At(bytes, *hostile::findAtom(bytes, {"moof", "traf", "tfhd"}) + 8), 0x39u);
    for (int n = 0;; ++n) {
      const auto tfhd = hostile::findAtom(bytes, {"moof", "traf", "tfhd"}, n);
      const auto trun = hostile::findAtom(bytes, {"moof", "traf", "trun"}, n);
      if (!tfhd || !trun) break;
      c.patch(bytes, *tfhd, *trun);
    }
    const std::string movie = (dir / (std::string(c.name) + ".mov")).string();
    ASSERT_TRUE(hostile::writeFile(movie, bytes));
    const std::string reason = "trun: sample of 0 bytes (moof at " +
                               std::to_string(*hostile::findAtom(bytes, {"moof"})) + ", track 1, sample 1)";
    const std::string out = (dir / c.name).string();
    std::filesystem::create_directories(out);
    for (const auto& args : {std::vector<std::string>{"info", movie}, std::vector<std::string>{"-q", "-o", out, movie},
                             std::vector<std::string>{"verify", movie, out}}) {
      SCOPED_TRACE(args.front());
      const auto r = clitest::RunMov2dpx(args);
      EXPECT_EQ(r.exitStatus, 1) << r.err;
      EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
  }
}

}  // namespace
