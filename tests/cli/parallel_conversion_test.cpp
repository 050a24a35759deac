// mov2dpx -j N: several writers give the same files as one (creation time aside), and print the
// same paths in the same order, for movies with timecode (drop-frame included), frames the edit
// list shows, decoded frames and a batch of three movies, with and without subfolders; a movie of a
// batch that would take another's names still fails and writes nothing; Ctrl-C during a 1080p
// conversion with four writers ends with every file whole and listed and no temporary file left.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dpx/DPXHeader.h"
#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/movie_builder.h"
#include "tests/support/process_state.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;
using clitest::RunOptions;
using clitest::SplitLines;
using Bytes = std::vector<std::uint8_t>;

namespace {

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_parallel", name); }

// Every file under a folder, by its path relative to the folder; DPX files without their creation
// time, which differs from run to run.
std::map<std::string, Bytes> treeOf(const fs::path& root) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    Bytes bytes = m2dtest::ReadFileBytes(e.path());
    constexpr std::size_t at = offsetof(DPXFileInfoHeader, creationDateTime);
    if (e.path().extension() == ".dpx" && bytes.size() >= kDPXHeaderSize) {
      std::fill(bytes.begin() + at, bytes.begin() + at + sizeof(DPXFileInfoHeader::creationDateTime), 0);
    }
    out[fs::relative(e.path(), root).string()] = std::move(bytes);
  }
  return out;
}

// The printed paths relative to a folder.
std::vector<std::string> relativeLines(const std::string& out, const fs::path& root) {
  std::vector<std::string> lines = SplitLines(out);
  for (std::string& l : lines) l = fs::relative(l, root).string();
  return lines;
}

}  // namespace

TEST(ParallelConversion, FourWritersGiveTheFilesAndPathsOfOne) {
  const struct {
    const char* name;
    std::vector<std::string> fixtures;  // converted in one run, in this order
    std::vector<std::string> options;
    std::size_t paths;  // printed, and written unless it is a dry run
  } cases[] = {
      {"24 fps with timecode", {"r10k_24_tc"}, {}, 48},
      {"29.97 drop-frame", {"v210_2997df_tc"}, {}, 120},
      {"59.94 drop-frame past a minute", {"r10k_5994df_tc"}, {}, 180},
      {"drop-frame across midnight, numbered by timecode", {"r10k_2997df_wrap"}, {"--start-number", "timecode"}, 8},
      {"frames the edit list shows", {"empty_edit"}, {"--shown-frames"}, 12},
      {"a range", {"r210_25_tc"}, {"--frames", "3-17"}, 15},
      {"a batch of three movies", {"r10k_24_tc", "v210_2997df_tc", "r210_25_tc"}, {}, 48 + 120 + 30},
      {"a batch of three movies, subfolders", {"r10k_12", "r10k_2997ndf_tc", "r10k_24_wrap"}, {"-s"}, 12 + 60 + 8},
      {"a dry run of a batch", {"r10k_12", "r10k_24_tc"}, {"--dry-run"}, 12 + 48},
#ifdef MOV2DPX_WITH_DECODERS
      {"decoded", {"decode/prores_hq"}, {"--decode"}, 6},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::map<std::string, Bytes>> trees;
    std::map<std::string, std::vector<std::string>> printed;
    for (const std::string jobs : {"1", "4"}) {
      const fs::path dir = freshDir(std::string(c.name) + " j" + jobs);
      std::vector<std::string> args = {"-q", "-j", jobs, "-o", (dir / "out").string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      for (std::size_t i = 0; i < c.fixtures.size(); ++i) {
        args.push_back(CopyFixture(dir / "in", c.fixtures[i], "m" + std::to_string(i) + ".mov"));
      }
      fs::create_directories(dir / "out");
      const auto r = RunMov2dpx(args);
      ASSERT_EQ(r.exitStatus, 0) << r.err;
      printed[jobs] = relativeLines(r.out, dir / "out");
      trees[jobs] = treeOf(dir / "out");
      EXPECT_EQ(printed[jobs].size(), c.paths);
      // Every file printed, and nothing else left in the folder (no temporary file).
      const bool dryRun = std::find(c.options.begin(), c.options.end(), "--dry-run") != c.options.end();
      std::vector<std::string> expected = dryRun ? std::vector<std::string>{} : printed[jobs];
      std::sort(expected.begin(), expected.end());
      std::vector<std::string> names;
      for (const auto& [name, bytes] : trees[jobs]) names.push_back(name);
      EXPECT_EQ(names, expected);
      fs::remove_all(dir / "in");
    }
    EXPECT_FALSE(printed["1"].empty());
    EXPECT_EQ(printed["4"], printed["1"]);
    EXPECT_TRUE(trees["4"] == trees["1"]) << "the files differ";
  }
}

// Two camera cards with a clip.mov each, and a third movie: with four writers the second clip.mov
// still fails without writing (its names are the first one's), and the third movie converts.
TEST(ParallelConversion, AMovieOfTheBatchThatWouldTakeAnothersNamesStillWritesNothing) {
  const fs::path dir = freshDir("claims");
  const std::string a = CopyFixture(dir / "cardA", "r10k_24_tc", "clip.mov");
  const std::string b = CopyFixture(dir / "cardB", "r10k_12", "clip.mov");
  const std::string c = CopyFixture(dir / "cardB", "r10k_2997ndf_tc", "other.mov");
  fs::create_directories(dir / "out");
  const auto r = RunMov2dpx({"-q", "-j", "4", "-o", (dir / "out").string(), a, b, c});
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_NE(r.err.find(b + ": failed: its DPX files would replace those written for " + a + " in this run"),
            std::string::npos)
      << r.err;
  const std::vector<std::string> lines = relativeLines(r.out, dir / "out");
  ASSERT_EQ(lines.size(), 48u + 60u);
  EXPECT_EQ(lines.front(), "clip_00000.dpx");
  EXPECT_EQ(lines[47], "clip_00047.dpx");
  EXPECT_EQ(lines[48], "other_00000.dpx");
  // The files under the shared names hold the first movie's frames: 48 of them, none of the second's 12.
  const auto tree = treeOf(dir / "out");
  EXPECT_EQ(tree.size(), 48u + 60u);
  const auto frames = m2dtest::ReadFileBytes(moviefacts::FixturePath("r10k_24_tc.mov"));
  const Bytes& first = tree.at("clip_00000.dpx");
  ASSERT_GT(first.size(), kDPXHeaderSize);
  EXPECT_NE(std::search(frames.begin(), frames.end(), first.begin() + kDPXHeaderSize, first.end()), frames.end())
      << "clip_00000.dpx is not a frame of the first clip.mov";
}

// A producer that has sent one path and keeps its end open: with four writers every file of that
// movie is printed while mov2dpx waits for the next path, not held back until more input comes.
TEST(ParallelConversion, EveryFileIsPrintedBeforeWaitingForTheNextPath) {
  const fs::path dir = freshDir("producer");
  const std::string movie = CopyFixture(dir, "r10k_24_tc", "a.mov");
  RunOptions o;
  o.stdinText = movie + "\n";
  o.holdStdinOpen = true;
  o.timeout = std::chrono::seconds(60);  // held back, the paths would never come: a failure, not a hang
  o.signalWhen = [sent = false](pid_t, const std::string& out) mutable {
    if (sent || SplitLines(out).size() < 48) return 0;
    sent = true;
    return SIGTERM;
  };
  const auto r = RunMov2dpx({"-q", "-j", "4", "-"}, o);
  EXPECT_EQ(r.signalsSent, std::vector<int>{SIGTERM}) << "the last paths were held back";
  EXPECT_EQ(r.exitStatus, 143) << r.err;
  EXPECT_EQ(SplitLines(r.out).size(), 48u);
}

// Ctrl-C while four writers write frames of 1 MiB: the process ends with 130 after the frames in
// hand, every file on disk is whole and printed, in order, and no temporary file is left.
TEST(ParallelConversion, CtrlCWithFourWritersLeavesEveryFileWholeAndListed) {
  const fs::path dir = freshDir("ctrl_c");
  m2dtest::VideoShape shape;
  shape.width = 512;
  shape.height = 512;
  const int frames = 200;  // more paths than a page holds
  shape.durations.assign(frames, 100);
  m2dtest::MovieBuilder builder;
  builder.addVideo(shape);
  const std::string movie = (dir / "big.mov").string();
  ASSERT_EQ(builder.write(movie), qt::noErr) << builder.firstError();

  fs::create_directories(dir / "out");
  RunOptions o;
  // Its reader stops reading a pipe of one page, so the conversion is surely under way, held while
  // it waits to print a path, when Ctrl-C comes, however busy the machine; then all is read.
  o.holdStdout = true;
  o.holdStdoutUntilSignal = true;
  o.stdoutPipeBytes = 4096;
  o.signalWhen = [sent = false](pid_t pid, const std::string&) mutable {
    if (sent || !m2dtest::BlockedInWrite(pid, STDOUT_FILENO)) return 0;
    sent = true;
    return SIGINT;
  };
  const auto r = RunMov2dpx({"-j", "4", "-o", (dir / "out").string(), movie}, o);
  ASSERT_EQ(r.signalsSent, std::vector<int>{SIGINT});
  EXPECT_EQ(r.exitStatus, 130) << r.err;
  EXPECT_EQ(r.termSignal, 0) << "the process was killed instead of stopping";
  const std::vector<std::string> lines = relativeLines(r.out, dir / "out");
  ASSERT_GE(lines.size(), 1u);
  EXPECT_LT(lines.size(), static_cast<std::size_t>(frames)) << "the conversion did not stop";
  for (std::size_t k = 0; k < lines.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "big_%05zu.dpx", k);
    EXPECT_EQ(lines[k], name);
  }
  std::vector<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(dir / "out")) {
    onDisk.push_back(e.path().filename().string());
    EXPECT_EQ(fs::file_size(e.path()), 2048u + 4u * 512 * 512) << e.path();
  }
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(onDisk, lines) << "a file on disk is not listed, or a temporary file was left";
}
