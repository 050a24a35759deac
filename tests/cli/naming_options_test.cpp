// The naming and range options of the conversion on ffmpeg's fixtures: --digits, --start-number
// (a number, or the movie's first timecode as a frame count), --frames and --dry-run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/md5.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"
#include "tests/translator/ffmpeg_oracle.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

// Each test here passes a name of its own ("options", "limits", "dry_run"). They copy the same
// fixture and expect the same file names, so a shared folder would let one test's files show up in
// another's checks.
fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_naming", name); }

// FOLDER/STEM_NUMBER.dpx for the numbers first..last, padded to digits.
std::vector<std::string> names(const std::string& folder, const std::string& stem, std::int64_t first,
                               std::int64_t last, int digits = 5) {
  std::vector<std::string> out;
  // Both ends count, so 0 to 47 gives 48 paths; a last below first gives an empty list.
  for (std::int64_t n = first; n <= last; ++n) {
    char number[32];
    // The width comes from digits and is only a minimum: 10 with 7 digits becomes 0000010, while a
    // number longer than digits is printed whole. The cast makes the argument match %lld, since
    // std::int64_t may be a plain long.
    std::snprintf(number, sizeof number, "%0*lld", digits, static_cast<long long>(n));
    out.push_back(folder + "/" + stem + "_" + number + ".dpx");
  }
  return out;
}

// The header's time code word (big-endian header).
std::uint32_t timecodeOf(const std::string& dpx) {
  const auto b = m2dtest::ReadFileBytes(dpx);
  // The word takes bytes 1920 to 1923, so a shorter file cannot be indexed. The 0 returned for it
  // matches no expected timecode in the table, so the comparison fails.
  if (b.size() < 1924) return 0;
  // Two decimal digits fill each byte, from hours down to frames: frame 40 at 24 fps, starting
  // from 01:00:00:00, is 01:00:01:16 and reads 0x01000116. The drop-frame flag is 0x40 in the
  // frames byte, so label 00:10:00;02 ends in 0x42.
  return (std::uint32_t{b[1920]} << 24) | (std::uint32_t{b[1921]} << 16) | (std::uint32_t{b[1922]} << 8) | b[1923];
}

}  // namespace

TEST(NamingOptions, DigitsStartNumbersAndRanges) {
  const fs::path dir = freshDir("options");
  const std::string tc = CopyFixture(dir, "r10k_24_tc");         // 48 frames from 01:00:00:00 at 24 fps
  const std::string df = CopyFixture(dir, "v210_2997df_10min");  // 60 frames from 00:09:59;00
  const std::string D = dir.string();
  // With a timecode start, the first number is the label as a frame count: 01:00:00:00 at 24 fps
  // is 3600 * 24 = 86400, and a range adds its offset, so frame 10 is numbered 86410.
  const struct {
    const char* name;
    // The movie stays last in each row, because the loop derives the fixture's name from the last
    // argument.
    std::vector<std::string> args;
    std::vector<std::string> printed;
    // Counted from 0 in the movie whatever number the file name carries: with --start-number 1001
    // it is still 0.
    int firstFrame;  // the fixture frame the first file holds
    std::uint32_t firstTimecode;
  } cases[] = {
      {"--digits 7", {"--digits", "7", tc}, names(D, "r10k_24_tc", 0, 47, 7), 0, 0x01000000},
      {"--start-number 1001", {"--start-number=1001", tc}, names(D, "r10k_24_tc", 1001, 1048), 0, 0x01000000},
      {"--start-number timecode",
       {"--start-number", "timecode", tc},
       names(D, "r10k_24_tc", 86400, 86447),
       0,
       0x01000000},
      // Drop-frame: 00:09:59;00 is frame 9 * 1800 - 9 * 2 + 59 * 30 = 17952.
      {"--start-number timecode, drop-frame",
       {"--start-number", "timecode", df},
       names(D, "v210_2997df_10min", 17952, 18011),
       0,
       0x00095940},  // with the drop-frame flag
      // The last of several --start-number options holds, whichever form the earlier ones took.
      {"a number after timecode",
       {"--start-number", "timecode", "--start-number", "1001", tc},
       names(D, "r10k_24_tc", 1001, 1048),
       0,
       0x01000000},
      {"timecode after a number",
       {"--start-number", "5", "--start-number", "timecode", tc},
       names(D, "r10k_24_tc", 86400, 86447),
       0,
       0x01000000},
      {"--frames 10-19", {"--frames", "10-19", tc}, names(D, "r10k_24_tc", 10, 19), 10, 0x01000010},
      {"--frames 40- (to the end)", {"--frames", "40-", tc}, names(D, "r10k_24_tc", 40, 47), 40, 0x01000116},
      {"--frames -2 (from the start)", {"--frames", "-2", tc}, names(D, "r10k_24_tc", 0, 2), 0, 0x01000000},
      {"--frames 10+3 (three frames)", {"--frames", "10+3", tc}, names(D, "r10k_24_tc", 10, 12), 10, 0x01000010},
      {"--frames by timecode labels",
       {"--frames", "01:00:01:00-01:00:01:02", tc},
       names(D, "r10k_24_tc", 24, 26),
       24,
       0x01000100},
      {"--frames from a label to the end", {"--frames", "01:00:01:20-", tc}, names(D, "r10k_24_tc", 44, 47), 44,
       0x01000120},
      {"--frames from a label, two frames", {"--frames", "01:00:00:10+2", tc}, names(D, "r10k_24_tc", 10, 11), 10,
       0x01000010},
      // Drop-frame: 00:10:00;00 is 30 frames after 00:09:59;00 (minute 10 drops no label).
      {"--frames by drop-frame labels",
       {"--frames", "00:10:00;02-00:10:00;03", df},
       names(D, "v210_2997df_10min", 32, 33),
       32,
       0x00100042},  // with the drop-frame flag
      {"--frames with a timecode start",
       {"--frames", "10-19", "--start-number", "timecode", "--digits", "7", tc},
       names(D, "r10k_24_tc", 86410, 86419, 7),
       10,
       0x01000010},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto printed = SplitLines(r.out);
    // An assertion rather than an expectation: the loop and front() below rely on a non-empty list
    // of the expected length.
    ASSERT_EQ(printed, c.printed);
    // Each file holds its own frame, as in a full run.
    const std::string fixture = fs::path(c.args.back()).stem().string();
    const oracle::VideoFacts facts = oracle::Facts(fixture);
    for (std::size_t k = 0; k < printed.size(); ++k) {
      const auto file = m2dtest::ReadFileBytes(printed[k]);
      // Checked first because subspan(2048) on a shorter file would be undefined.
      ASSERT_GT(file.size(), 2048u);
      // Only the bytes after the 2048-byte header are hashed, so they can be compared with the
      // fixture's own packet. For --frames 10-19, the fourth path (k = 3) is checked against
      // packet 13.
      EXPECT_EQ(m2dtest::Md5Hex(std::span(file).subspan(2048)), facts.packetMd5[c.firstFrame + k]) << printed[k];
    }
    EXPECT_EQ(timecodeOf(printed.front()), c.firstTimecode);
    // Several rows expect the same names, such as the two that start at 1001. Removing the files
    // means that those a later row reads were written by its own run.
    for (const auto& p : printed) fs::remove(p);
  }
}

TEST(NamingOptions, RangesPastTheEndAndMoviesWithoutTimecode) {
  const fs::path dir = freshDir("limits");
  const std::string tc = CopyFixture(dir, "r10k_24_tc");
  const std::string notc = CopyFixture(dir, "r10k_24_notc");
  const std::string D = dir.string();

  // Counts in words: the noun agrees with its count ("of 1 frame", "1 ... is past").
  const struct {
    // The range stands just before the movie in each row; the trace below picks it by that
    // position.
    std::vector<std::string> args;
    int exitStatus;  // 1: frames asked for that the movie does not have
    std::vector<std::string> printed;
    // Follows the movie's path in the message. For 40-59, 20 frames are asked for, 40 to 47 exist,
    // which makes 8, and 12 are past the end.
    std::string says;
  } ranges[] = {
      {{"--frames", "40-59", tc}, 1, names(D, "r10k_24_tc", 40, 47),
       ": 8 of 20 frames written, incomplete (12 of the frames asked for are past the movie's end of 48 frames)\n"},
      {{"--frames", "47-48", tc}, 1, names(D, "r10k_24_tc", 47, 47),
       ": 1 of 2 frames written, incomplete (1 of the frames asked for is past the movie's end of 48 frames)\n"},
      {{"--frames", "47+1", tc}, 0, names(D, "r10k_24_tc", 47, 47), ": 1 of 1 frame written\n"},
      {{"--dry-run", "--frames", "47+1", tc}, 0, names(D, "r10k_24_tc", 47, 47), ": 1 of 1 file would be written\n"},
      {{"--dry-run", "--frames", "46-48", tc}, 1, names(D, "r10k_24_tc", 46, 47),
       ": 2 of 3 files would be written (1 of the frames asked for is past the movie's end of 48 frames)\n"},
  };
  // Files stay between rows, so frame 47, written by the first row, is asked for again by the next
  // two with its file already there.
  for (const auto& c : ranges) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const auto r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(SplitLines(r.out), c.printed);
    EXPECT_NE(r.err.find(tc + c.says), std::string::npos) << r.err;
  }

  // The movie without timecode comes first, so the 86400 names also show that its failure does not
  // stop the one after it; the exit status is still 1.
  const auto untimed = RunMov2dpx({"--start-number", "timecode", notc, tc});
  EXPECT_EQ(untimed.exitStatus, 1);
  EXPECT_EQ(SplitLines(untimed.out), names(D, "r10k_24_tc", 86400, 86447));
  EXPECT_NE(untimed.err.find(notc + ": failed: the movie has no timecode track to number its files by"),
            std::string::npos)
      << untimed.err;
  // Rules out a fallback to plain numbering from 0 in the default five digits.
  EXPECT_FALSE(fs::exists(D + "/r10k_24_notc_00000.dpx"));
}

TEST(NamingOptions, DryRunPrintsThePathsAndWritesNothing) {
  const fs::path dir = freshDir("dry_run");
  const std::string tc = CopyFixture(dir, "r10k_24_tc");
  const std::string D = dir.string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    // In the collision row the status is 1, yet the first movie's 48 paths are still printed,
    // once.
    int exitStatus;
    std::vector<std::string> printed;
    // What ends each path in the output: a NUL in the -s0 row, a newline in the others.
    char separator;
  } cases[] = {
      {"every frame", {"--dry-run", tc}, 0, names(D, "r10k_24_tc", 0, 47), '\n'},
      {"subfolders, a range, NULs",
       {"--dry-run", "-s0", "--frames", "1-2", tc},
       0,
       names(D + "/r10k_24_tc_", "r10k_24_tc", 1, 2),
       '\0'},
      // The run's names are claimed as in a real run: the same movie twice fails the second time.
      {"a collision", {"--dry-run", tc, tc}, 1, names(D, "r10k_24_tc", 0, 47), '\n'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(SplitLines(r.out, c.separator), c.printed);
    // The single entry is the fixture's copy. A subfolder created for the -s0 row would count as a
    // second one, even if empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "something was written";
  }
}
