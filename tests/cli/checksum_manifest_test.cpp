// --checksum: the manifest written in the conversion's own pass is the one the standard tools
// accept, lies beside each movie's files, names them in frame order, and after a Ctrl-C lists
// exactly the files that were written; verify holds files against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

constexpr const char* kFixture = "r10k_2997df_40";  // 40 frames at 29.97 drop-frame

std::string copyFixture(const fs::path& dir) { return clitest::CopyFixture(dir, kFixture); }

// The file names of a manifest's lines, in its order.
std::vector<std::string> namesOf(const fs::path& manifest) {
  std::vector<std::string> names;
  for (const std::string& line : SplitLines(m2dtest::ReadFileText(manifest))) {
    const auto gap = line.find("  ");
    names.push_back(gap == std::string::npos ? std::string() : line.substr(gap + 2));
  }
  return names;
}

std::vector<std::string> dpxNames(const std::string& stem, int first, int count) {
  std::vector<std::string> out;
  for (int k = first; k < first + count; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%05d.dpx", stem.c_str(), k);
    out.push_back(name);
  }
  return out;
}

std::string checkCommand(const std::string& algo) {
  return algo == "md5" ? "md5sum -c" : algo == "sha256" ? "sha256sum -c" : "xxhsum -c";
}

// The standard tool's check of a manifest, run in its folder: its exit status and how many "OK".
std::pair<int, std::size_t> toolCheck(const fs::path& manifest, const std::string& algo) {
  const m2dtest::CommandResult r =
      m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(manifest.parent_path().string()) + " && " + checkCommand(algo) +
                          " " + m2dtest::ShellQuoted(manifest.filename().string()) + " 2>&1");
  std::size_t ok = 0;
  for (const std::string& line : SplitLines(r.out)) {
    if (line.size() > 4 && line.compare(line.size() - 4, 4, ": OK") == 0) ++ok;
  }
  return {r.status, ok};
}

}  // namespace

TEST(ChecksumManifest, EachAlgorithmsManifestPassesItsToolInFrameOrder) {
  const fs::path dir = m2dtest::FreshDir("cli_checksum", "tools");
  const std::string movie = copyFixture(dir);
  // One writer, several, and the default: lines come in frame order however the files are written.
  for (const auto& [algo, jobs] : {std::pair{"md5", "1"}, {"sha256", "4"}, {"xxh128", ""}}) {
    SCOPED_TRACE(algo);
    const fs::path out = dir / algo;
    fs::create_directory(out);
    std::vector<std::string> args = {"-q", "--checksum", algo, "-o", out.string(), movie};
    if (*jobs) args.insert(args.begin(), {"-j", jobs});
    const clitest::RunResult r = RunMov2dpx(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const fs::path manifest = out / (std::string(kFixture) + "." + algo);
    ASSERT_TRUE(fs::is_regular_file(manifest));
    EXPECT_EQ(namesOf(manifest), dpxNames(kFixture, 0, 40));
    const auto [status, ok] = toolCheck(manifest, algo);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ok, 40u);
    // Nothing but the files and the manifest: no temporary left.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 41);

    // verify finds the manifest by itself and holds the files against it; a changed file fails
    // its line as well as the movie's sample.
    clitest::RunResult v = RunMov2dpx({"verify", movie, out.string()});
    EXPECT_EQ(v.exitStatus, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("(checksums: " + manifest.string() + ")"), std::string::npos) << v.out;
    {
      std::fstream f(out / dpxNames(kFixture, 7, 1)[0], std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4000);
      f.put('\x7f');
    }
    v = RunMov2dpx({"verify", movie, out.string()});
    EXPECT_EQ(v.exitStatus, 1);
    EXPECT_NE(v.out.find("changed payload: " + (out / dpxNames(kFixture, 7, 1)[0]).string()), std::string::npos)
        << v.out;
    EXPECT_NE(v.out.find("checksum mismatch: " + (out / dpxNames(kFixture, 7, 1)[0]).string()), std::string::npos)
        << v.out;
  }
}

TEST(ChecksumManifest, LiesBesideEachMoviesFilesAndListsTheRangeWritten) {
  const fs::path dir = m2dtest::FreshDir("cli_checksum", "where");
  const std::string movie = copyFixture(dir);
  // A second movie of the same batch, in its own subfolder with a manifest of its own.
  const fs::path other = dir / "other.mov";
  fs::copy_file(moviefacts::FixturePath("r10k_24_tc.mov"), other);
  clitest::RunResult r =
      RunMov2dpx({"-q", "-s", "--checksum", "sha256", "--frames", "5-14", "-o", dir.string(), movie, other.string()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const fs::path first = dir / (std::string(kFixture) + "_") / (std::string(kFixture) + ".sha256");
  const fs::path second = dir / "other_" / "other.sha256";
  EXPECT_EQ(namesOf(first), dpxNames(kFixture, 5, 10));
  EXPECT_EQ(namesOf(second), dpxNames("other", 5, 10));
  EXPECT_EQ(toolCheck(first, "sha256"), std::make_pair(0, std::size_t{10}));

  // A line that no longer matches its file is a fault even when the file is the movie's frame.
  std::string text = m2dtest::ReadFileText(first);
  text[0] = text[0] == '0' ? '1' : '0';
  std::ofstream(first, std::ios::binary) << text;
  r = RunMov2dpx({"verify", "-s", "--frames", "5-14", movie, dir.string()});
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("checksum mismatch: " + (first.parent_path() / dpxNames(kFixture, 5, 1)[0]).string(), 0), 0u)
      << lines[0];

  // A manifest given elsewhere names its files relative to itself.
  const fs::path elsewhere = dir / "elsewhere.md5";
  ASSERT_EQ(m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(dir.string()) +
                                " && md5sum other_/other_0000[5-9].dpx > " + m2dtest::ShellQuoted(elsewhere.string()))
                .status,
            0);
  r = RunMov2dpx({"verify", "-s", "--frames", "5-9", other.string(), dir.string(), "--checksum", elsewhere.string()});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  r = RunMov2dpx({"verify", "-s", "--frames", "5-10", other.string(), dir.string(), "--checksum", elsewhere.string()});
  EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("checksum mismatch: " + (dir / "other_" / "other_00010.dpx").string() +
                       " (frame 10): no line for it in " + elsewhere.string()),
            std::string::npos)
      << r.out;
}

namespace {

fs::path writeBigMovie(const fs::path& dir, int frames, int side = 512) {
  m2dtest::VideoShape shape;
  shape.width = side;
  shape.height = side;
  shape.durations.assign(frames, 100);
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const fs::path movie = dir / "big.mov";
  EXPECT_EQ(b.write(movie.string()), qt::noErr) << b.firstError();
  return movie;
}

// A conversion stopped by Ctrl-C once three paths are printed.
clitest::RunResult runStoppedAfterThree(const std::vector<std::string>& args) {
  clitest::RunOptions o;
  o.signalWhen = [sent = false](pid_t, const std::string& printed) mutable {
    if (sent || std::count(printed.begin(), printed.end(), '\n') < 3) return 0;
    sent = true;
    return SIGINT;
  };
  return RunMov2dpx(args, o);
}

std::vector<std::string> fileNames(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& p : paths) names.push_back(fs::path(p).filename().string());
  return names;
}

}  // namespace

// Ctrl-C in the middle: no STEM.md5, which lists whole sequences only; the sums of exactly the
// files on disk, which are the files printed, in STEM.md5.partial, and said so; the standard tool
// accepts every line.
TEST(ChecksumManifest, AfterACancelListsExactlyTheWholeFiles) {
  const fs::path dir = m2dtest::FreshDir("cli_checksum", "cancel");
  // Many small frames: the stop lands long before the end, however many writers there are.
  const fs::path movie = writeBigMovie(dir, 2000, 64);
  const fs::path out = dir / "out";
  fs::create_directory(out);

  const clitest::RunResult r = runStoppedAfterThree({"--checksum", "md5", "-o", out.string(), movie.string()});
  ASSERT_EQ(r.signalsSent, std::vector<int>{SIGINT});
  EXPECT_EQ(r.exitStatus, 130) << r.err;
  const std::vector<std::string> printed = SplitLines(r.out);
  ASSERT_GE(printed.size(), 3u);
  ASSERT_LT(printed.size(), 2000u) << "the cancel came too late to show anything";

  EXPECT_FALSE(fs::exists(out / "big.md5"));
  const fs::path manifest = out / "big.md5.partial";
  ASSERT_TRUE(fs::is_regular_file(manifest));
  EXPECT_NE(r.err.find("the checksums of the " + std::to_string(printed.size()) + " files written are in " +
                       manifest.string()),
            std::string::npos)
      << r.err;
  std::vector<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path() != manifest) onDisk.push_back(e.path().filename().string());
  }
  std::sort(onDisk.begin(), onDisk.end());
  const std::vector<std::string> printedNames = fileNames(printed);
  EXPECT_EQ(onDisk, printedNames) << "a file left on disk that was not printed (a temporary?)";
  EXPECT_EQ(namesOf(manifest), printedNames);
  EXPECT_EQ(toolCheck(manifest, "md5"), std::make_pair(0, printed.size()));
}

// A complete run, then reruns stopped after three files: never a STEM.md5 that lists fewer files
// than the folder holds or that the standard tool fails. A rerun whose files differ (another
// header) removes the earlier manifest and says so; a complete rerun puts a whole one back and
// leaves no .partial behind.
TEST(ChecksumManifest, AStoppedRerunLeavesNoManifestThatNoLongerHolds) {
  const fs::path dir = m2dtest::FreshDir("cli_checksum", "rerun");
  // Many small frames written by one writer: the stop after three paths lands long before the end,
  // however fast the disk (60 frames of 1 MiB on all processors were sometimes all written first).
  constexpr int kFrames = 2000;
  const fs::path movie = writeBigMovie(dir, kFrames, 64);
  const fs::path out = dir / "out";
  const fs::path manifest = out / "big.md5", partial = out / "big.md5.partial";
  const std::vector<std::string> base = {"--checksum", "md5", "-j", "1", "-o", out.string(), movie.string()};
  const clitest::RunResult full = RunMov2dpx(base);
  ASSERT_EQ(full.exitStatus, 0) << full.err;
  ASSERT_EQ(toolCheck(manifest, "md5"), std::make_pair(0, std::size_t{kFrames}));

  // Every file the same but for its header: the earlier lines of the files written fail.
  std::vector<std::string> plain = base;
  plain.insert(plain.begin(), "--plain-header");
  const clitest::RunResult stopped = runStoppedAfterThree(plain);
  ASSERT_EQ(stopped.exitStatus, 130) << stopped.err;
  const std::size_t written = SplitLines(stopped.out).size();
  ASSERT_LT(written, std::size_t{kFrames}) << "the cancel came too late to show anything";
  EXPECT_FALSE(fs::exists(manifest));
  EXPECT_NE(stopped.err.find("removed the earlier checksum manifest " + manifest.string() + ": " +
                             std::to_string(written) + " files it lists were written again"),
            std::string::npos)
      << stopped.err;
  EXPECT_EQ(namesOf(partial), fileNames(SplitLines(stopped.out)));
  EXPECT_EQ(toolCheck(partial, "md5"), std::make_pair(0, written));

  // The same files again, a whole run: STEM.md5 lists all of them, the .partial is gone.
  const clitest::RunResult whole = RunMov2dpx(plain);
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(toolCheck(manifest, "md5"), std::make_pair(0, std::size_t{kFrames}));

  // A rerun of the same options stopped: whatever the earlier manifest's fate (its files' bytes
  // may be the same when the clock showed the same second), a STEM.md5 left lists every file and
  // holds.
  const clitest::RunResult again = runStoppedAfterThree(plain);
  ASSERT_EQ(again.exitStatus, 130) << again.err;
  if (fs::exists(manifest)) {
    EXPECT_EQ(toolCheck(manifest, "md5"), std::make_pair(0, std::size_t{kFrames}));
  }
  EXPECT_EQ(toolCheck(partial, "md5"), std::make_pair(0, SplitLines(again.out).size()));
}
