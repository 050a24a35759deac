// Movies whose edit list shows other frames than the media stores, as editors write them: the
// conversion follows the media (every sample), --shown-frames follows the edit list (the frames
// shown, in presentation order, each with the timecode of when it is shown), and info says both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

std::uint32_t timecodeOf(const std::vector<std::uint8_t>& dpx) {
  if (dpx.size() < 1924) return 0;
  return (std::uint32_t{dpx[1920]} << 24) | (std::uint32_t{dpx[1921]} << 16) | (std::uint32_t{dpx[1922]} << 8) |
         dpx[1923];
}

std::vector<std::uint8_t> payloadOf(const std::vector<std::uint8_t>& dpx) {
  return {dpx.begin() + std::min<std::size_t>(2048, dpx.size()), dpx.end()};
}

}  // namespace

TEST(EditLists, ShownFramesFollowTheEditListWithTheTimecodeOfTheirShowing) {
  const fs::path dir = m2dtest::FreshDir("cli_edit_lists", "shown");
  // The trim, the shot moved up and the repeat of WriteEditedMovie, with its timecode track.
  const std::string movie = (dir / "edited.mov").string();
  std::vector<std::vector<std::uint8_t>> samples;
  ASSERT_NO_FATAL_FAILURE(clitest::WriteEditedMovie(movie, &samples));

  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> frames;           // the stored frame each file holds
    std::vector<std::uint32_t> codes;  // its header's time code
    std::int64_t firstNumber;
  } cases[] = {
      {"every stored frame",
       {},
       {0, 1, 2, 3, 4, 5},
       {0x01000002, 0xFFFFFFFF, 0x01000000, 0x01000001, 0x01000004, 0xFFFFFFFF},
       0},
      {"--shown-frames",
       {"--shown-frames"},
       {2, 3, 0, 3, 4},
       {0x01000000, 0x01000001, 0x01000002, 0x01000003, 0x01000004},
       0},
      {"--shown-frames from the timecode",
       {"--shown-frames", "--start-number", "timecode"},
       {2, 3, 0, 3, 4},
       {0x01000000, 0x01000001, 0x01000002, 0x01000003, 0x01000004},
       86400},
      {"--shown-frames, a range", {"--shown-frames", "--frames", "2-3"}, {0, 3}, {0x01000002, 0x01000003}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.push_back(movie);
    const auto r = RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto printed = SplitLines(r.out);
    ASSERT_EQ(printed.size(), c.frames.size());
    for (std::size_t k = 0; k < printed.size(); ++k) {
      SCOPED_TRACE(printed[k]);
      char name[32];
      std::snprintf(name, sizeof name, "/edited_%05lld.dpx", static_cast<long long>(c.firstNumber + k));
      EXPECT_EQ(printed[k], dir.string() + name);
      const auto file = m2dtest::ReadFileBytes(printed[k]);
      EXPECT_EQ(payloadOf(file), samples[static_cast<std::size_t>(c.frames[k])]);
      EXPECT_EQ(timecodeOf(file), c.codes[k]);
      fs::remove(printed[k]);
    }
  }

  const auto info = RunMov2dpx({"info", movie});
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(info.out.find("  frames: 6 stored, 5 shown by the edit list (--shown-frames)\n"), std::string::npos)
      << info.out;
  // A movie without edits says nothing of it.
  const auto plain = RunMov2dpx({"info", std::string(MOV2DPX_FIXTURE_DIR) + "/r10k_12.mov"});
  EXPECT_EQ(plain.out.find("shown by the edit list"), std::string::npos) << plain.out;
}

// ffmpeg's H.264 movie with B-frames, whose edit list starts past the decoder's delay: copied, the
// files are the stored samples in their stored order; --shown-frames gives each sample once, in
// the order its pictures are shown, with the timecode of its showing; info sees nothing to tell.
TEST(EditLists, SamplesOfReorderedPicturesAreShownEachOnce) {
  const fs::path dir = m2dtest::FreshDir("cli_edit_lists", "bframes");
  const std::string name = "h264_bframes";
  const std::string movie = moviefacts::FixturePath(name + ".mov");
  const std::vector<std::uint8_t> bytes = m2dtest::ReadFileBytes(movie);
  const auto packets = moviefacts::Packets(name, moviefacts::VideoStreamIndex(moviefacts::Streams(name)));
  ASSERT_EQ(packets.size(), 36u);
  std::vector<std::size_t> shown(packets.size());
  std::iota(shown.begin(), shown.end(), 0);
  std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) { return packets[a].pts < packets[b].pts; });
  auto packetBytes = [&](std::size_t p) {
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(packets[p].pos),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(packets[p].pos + packets[p].size));
  };
  for (const bool showing : {false, true}) {
    SCOPED_TRACE(showing ? "--shown-frames" : "every stored frame");
    const fs::path out = dir / (showing ? "shown" : "stored");
    fs::create_directories(out);
    std::vector<std::string> args = {"-q", "-o", out.string(), movie};
    if (showing) args.insert(args.begin(), "--shown-frames");
    const auto r = RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto printed = SplitLines(r.out);
    ASSERT_EQ(printed.size(), packets.size());
    for (std::size_t k = 0; k < printed.size(); ++k) {
      SCOPED_TRACE(printed[k]);
      const auto file = m2dtest::ReadFileBytes(printed[k]);
      EXPECT_EQ(payloadOf(file), packetBytes(showing ? shown[k] : k));
      if (showing) {
        const auto f = static_cast<std::uint32_t>(k);
        EXPECT_EQ(timecodeOf(file), 0x01000000u | (f / 24 / 10) << 12 | (f / 24 % 10) << 8 | (f % 24 / 10) << 4 |
                                        (f % 24 % 10));
      }
    }
  }
  const auto info = RunMov2dpx({"info", movie});
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_EQ(info.out.find("shown by the edit list"), std::string::npos) << info.out;
}
