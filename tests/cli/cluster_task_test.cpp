// The cluster's way of running: scripts/slurm-array-task.sh run as the scheduler runs it (one
// process per task, SLURM_ARRAY_TASK_ID set), and --no-clobber, the guard between tasks that
// cannot see each other's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;
using clitest::SplitLines;
using m2dtest::ShellQuoted;

namespace {

// Task `task` of the array over `list` into `out` (and ROOT when given): its exit status.
int runTask(const fs::path& list, const fs::path& out, int task, const std::string& root = "") {
  const std::string script = std::string(MOV2DPX_SOURCE_DIR) + "/scripts/slurm-array-task.sh";
  const auto r = m2dtest::RunCommand(
      "SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " MOV2DPX=" + ShellQuoted(clitest::Mov2dpxPath()) + " bash " +
      ShellQuoted(script) + " " + ShellQuoted(list.string()) + " " + ShellQuoted(out.string()) +
      (root.empty() ? "" : " " + ShellQuoted(root)) + " </dev/null >/dev/null 2>&1");
  return r.status;
}

void writeList(const fs::path& list, const std::vector<std::string>& movies) {
  std::ofstream o(list);
  for (const std::string& m : movies) o << m << "\n";
}

}  // namespace

// Two clip.mov of two cards into one output: each task writes below its card's folder, and both
// sequences verify against their own movie. Movies of one folder keep the output of old, OUT/STEM.
TEST(ClusterTask, TwoClipsOfOneNameFromTwoCardsStayApart) {
  const fs::path dir = m2dtest::FreshDir("cli_cluster", "cards");
  fs::create_directories(dir / "cards" / "A001");
  fs::create_directories(dir / "cards" / "A002");
  const std::string a = CopyFixture(dir / "cards" / "A001", "r10k_12", "clip.mov");
  const std::string b = CopyFixture(dir / "cards" / "A002", "r10k_24_tc", "clip.mov");
  const fs::path list = dir / "movies.txt", out = dir / "out";
  writeList(list, {b, a});
  EXPECT_EQ(runTask(list, out, 0), 0);
  EXPECT_EQ(runTask(list, out, 1), 0);
  for (const auto& [movie, card, frames] : {std::tuple{a, "A001", 12u}, std::tuple{b, "A002", 48u}}) {
    SCOPED_TRACE(card);
    const fs::path folder = out / card / "clip";
    EXPECT_EQ(m2dtest::ReadFileText(out / ".status" / (card == std::string("A002") ? "0" : "1")), "0\n");
    const auto held = RunMov2dpx({"verify", movie, folder.string()});
    EXPECT_EQ(held.exitStatus, 0) << held.out;
    EXPECT_NE(held.out.find(std::to_string(frames) + " frames checked in " + folder.string() +
                            ", all hold (checksums: " + (folder / "clip.md5").string() + ")"),
              std::string::npos)
        << held.out;
  }

  // Relative paths in the list, from the task's folder, and one folder of movies: OUT/STEM.
  fs::create_directories(dir / "one");
  CopyFixture(dir / "one", "r10k_12", "x.mov");
  CopyFixture(dir / "one", "r10k_15", "y.mov");
  writeList(dir / "one.txt", {"one/x.mov", "one/./y.mov"});
  const auto r = m2dtest::RunCommand(
      "cd " + ShellQuoted(dir.string()) + " && SLURM_ARRAY_TASK_ID=1 MOV2DPX=" + ShellQuoted(clitest::Mov2dpxPath()) +
      " bash " + ShellQuoted(std::string(MOV2DPX_SOURCE_DIR) + "/scripts/slurm-array-task.sh") +
      " one.txt flat </dev/null >/dev/null 2>&1");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "flat" / "y" / "y.md5"));
  // A root named that holds no movie of the list is refused.
  EXPECT_EQ(runTask(list, out, 0, (dir / "one").string()), 2);
}

// --no-clobber: a file there that another movie wrote, or that is no DPX file, stops the movie
// before anything is written; the movie's own files from an earlier run are replaced.
TEST(ClusterTask, NoClobberRefusesFilesOfAnotherMovie) {
  const fs::path dir = m2dtest::FreshDir("cli_cluster", "no_clobber");
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const std::string first = CopyFixture(dir / "a", "r10k_12", "clip.mov");
  const std::string other = CopyFixture(dir / "b", "r10k_24_tc", "clip.qt");  // the same stem, another movie
  const fs::path out = dir / "out";
  ASSERT_EQ(RunMov2dpx({"-q", "--no-clobber", "-o", out.string(), first}).exitStatus, 0);
  const auto before = m2dtest::ReadFileBytes(out / "clip_00005.dpx");

  const auto refused = RunMov2dpx({"--no-clobber", "-o", out.string(), other});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find(other + ": failed: its DPX files would replace " + (out / "clip_00000.dpx").string() +
                             " (written for clip.mov) (--no-clobber); nothing written\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(m2dtest::ReadFileBytes(out / "clip_00005.dpx"), before);
  EXPECT_FALSE(fs::exists(out / "clip_00012.dpx"));

  // The same movie again: its own files.
  const auto again = RunMov2dpx({"-q", "--no-clobber", "-o", out.string(), first});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(SplitLines(again.out).size(), 12u);

  // Something else where a file would go; without the option it is replaced as before.
  { std::ofstream(out / "clip_00003.dpx") << "notes"; }
  const auto notDpx = RunMov2dpx({"--no-clobber", "-o", out.string(), first});
  EXPECT_EQ(notDpx.exitStatus, 1);
  EXPECT_NE(notDpx.err.find("would replace " + (out / "clip_00003.dpx").string() + " (not a DPX file)"),
            std::string::npos)
      << notDpx.err;
  EXPECT_EQ(m2dtest::ReadFileText(out / "clip_00003.dpx"), "notes");
  EXPECT_EQ(RunMov2dpx({"-q", "-o", out.string(), other}).exitStatus, 0);
  EXPECT_TRUE(fs::exists(out / "clip_00047.dpx"));
}
