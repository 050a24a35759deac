// mov2dpx over batches, as people run it on camera cards and in scripts: movies of the same name
// from different folders, folders holding more than movies, subfolders, NUL-separated paths from
// find, and the mistakes a pipeline makes (a movie piped in instead of its name, binary lines).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::Concat;
using clitest::CopyFixture;
using clitest::DpxPaths;
using clitest::RunMov2dpx;
using clitest::RunOptions;
using clitest::SplitLines;

namespace {

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_batch", name); }

// The files of a folder (not its subfolders), sorted.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The DPX payload of a file: what follows its 2048-byte header.
std::vector<std::uint8_t> payload(const std::string& path) {
  auto bytes = m2dtest::ReadFileBytes(path);
  bytes.erase(bytes.begin(), bytes.begin() + std::min<std::size_t>(2048, bytes.size()));
  return bytes;
}

}  // namespace

// Two movies that would write the same names in one run: the second fails, naming both, and writes
// nothing; the first one's files stay as they were, each listed once. With subfolders likewise.
TEST(Batch, AMovieThatWouldReplaceAnotherMoviesFilesFailsAndWritesNothing) {
  const fs::path dir = freshDir("collision");
  const std::string a = CopyFixture(dir / "A", "r10k_12", "clip.mov");
  const std::string b = CopyFixture(dir / "B", "r10k_15", "clip.mov");  // other frames, same name
  const std::string out = (dir / "out").string();
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string folder;
  } cases[] = {
      {"one folder", {"-o", out}, out},
      {"subfolders", {"-s", "-o", out}, out + "/clip_"},
      {"a range that overlaps", {"-o", out, "--frames", "5-8"}, out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directory(out);
    std::vector<std::string> args = c.options;
    args.push_back(a);
    args.push_back(b);
    const auto r = RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    std::vector<std::string> aFiles = DpxPaths(c.folder, "clip", 12);
    if (c.name == std::string("a range that overlaps")) aFiles = {aFiles.begin() + 5, aFiles.begin() + 9};
    EXPECT_EQ(SplitLines(r.out), aFiles);
    EXPECT_EQ(filesIn(c.folder), aFiles);
    EXPECT_NE(r.err.find(b + ": failed: its DPX files would replace those written for " + a + " in this run"),
              std::string::npos)
        << r.err;
    // A's files hold A's frames: the conversion of A alone gives the same bytes.
    const fs::path alone = dir / "alone";
    fs::remove_all(alone);
    fs::create_directory(alone);
    std::vector<std::string> aloneArgs = c.options;
    aloneArgs[std::find(aloneArgs.begin(), aloneArgs.end(), out) - aloneArgs.begin()] = alone.string();
    aloneArgs.push_back(a);
    const auto ra = RunMov2dpx(aloneArgs);
    ASSERT_EQ(ra.exitStatus, 0) << ra.err;
    const auto alonePaths = SplitLines(ra.out);
    ASSERT_EQ(alonePaths.size(), aFiles.size());
    for (std::size_t k = 0; k < aFiles.size(); ++k) EXPECT_EQ(payload(aFiles[k]), payload(alonePaths[k])) << k;
  }
  // Files left by an earlier run are no claim: a later run replaces them.
  fs::remove_all(out);
  fs::create_directory(out);
  ASSERT_EQ(RunMov2dpx({"-q", "-o", out, a}).exitStatus, 0);
  const auto later = RunMov2dpx({"-q", "-o", out, b});
  EXPECT_EQ(later.exitStatus, 0) << later.err;
  EXPECT_EQ(SplitLines(later.out), DpxPaths(out, "clip", 12));
}

// printf 'a.mov\0b.mov\0' | mov2dpx -0 -: both are converted, and the printed paths end with NULs.
// Movie bytes on standard input are a usage error that writes nothing; binary lines are refused.
TEST(Batch, StandardInputListsAndWhatIsNoList) {
  const fs::path dir = freshDir("stdin");
  const std::string a = CopyFixture(dir, "r10k_12", "a.mov");
  const std::string b = CopyFixture(dir, "r10k_15", "b.mov");
  const std::string D = dir.string();
  const std::string movieBytes(reinterpret_cast<const char*>(m2dtest::ReadFileBytes(a).data()),
                               m2dtest::ReadFileBytes(a).size());
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::vector<std::string> printed;
    char separator;
    std::string says;
  } cases[] = {
      {"-0 -", {"-0", "-"}, a + '\0' + b + '\0', 0, Concat({DpxPaths(D, "a", 12), DpxPaths(D, "b", 12)}), '\0', ""},
      {"-0 without a last NUL",
       {"-0"},
       a + '\0' + b,
       0,
       Concat({DpxPaths(D, "a", 12), DpxPaths(D, "b", 12)}),
       '\0',
       ""},
      {"a movie on standard input", {}, movieBytes, 2, {}, '\n', "standard input holds a movie"},
      {"a movie on standard input with -0", {"-0", "-"}, movieBytes, 2, {}, '\n', "standard input holds a movie"},
      {"a movie after an argument", {a, "-"}, movieBytes, 2, {}, '\n', "standard input holds a movie"},
      {"a line with a NUL byte",
       {"-q"},
       a + "\n" + std::string("b.m\0v", 5) + "\n" + b + "\n",
       1,
       Concat({DpxPaths(D, "a", 12), DpxPaths(D, "b", 12)}),
       '\n',
       "standard input, line 2: holds a NUL byte; refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    o.stdinText = c.input;
    const auto r = RunMov2dpx(c.args, o);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(SplitLines(r.out, c.separator), c.printed);
    if (!c.says.empty()) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    if (c.exitStatus == 2) {
      EXPECT_EQ(filesIn(dir), (std::vector<std::string>{a, b}));
    }
    for (const auto& p : c.printed) fs::remove(p);
  }
}

// A folder stands for the movies in it, found by their first bytes: the same command runs twice,
// passing over the DPX files of the first run, a text file and a subfolder (counted under -v);
// -r reaches the subfolder's movies. A file named explicitly that is not a movie still fails.
TEST(Batch, FoldersStandForTheirMovies) {
  const fs::path dir = freshDir("folders");
  const fs::path cards = dir / "cards";
  const std::string a = CopyFixture(cards, "r10k_12", "a.mov");
  const std::string mp4 = CopyFixture(cards, "r10k_15", "b.MP4");  // any name: the bytes decide
  { std::ofstream(cards / "notes.txt") << "shot list\n"; }
  const std::string deep = CopyFixture(cards / "day2", "r10k_12", "c.mov");
  const std::string C = cards.string();
  const auto firstRun = Concat({DpxPaths(C, "a", 12), DpxPaths(C, "b", 12)});

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto r = RunMov2dpx({"-v", C});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SplitLines(r.out), firstRun);
    const std::string passed = run == 1 ? "passed over 1 folder and 1 file" : "passed over 1 folder and 25 files";
    EXPECT_NE(r.err.find("Folder " + C + ": 2 movies; " + passed + " that are not movies\n"), std::string::npos)
        << r.err;
  }
  const auto recursive = RunMov2dpx({"-r", "-q", C});
  EXPECT_EQ(recursive.exitStatus, 0) << recursive.err;
  EXPECT_EQ(SplitLines(recursive.out), Concat({firstRun, DpxPaths(C + "/day2", "c", 12)}));

  const auto named = RunMov2dpx({"-q", C + "/notes.txt", a});
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_EQ(SplitLines(named.out), DpxPaths(C, "a", 12));
  EXPECT_NE(named.err.find(C + "/notes.txt: failed: not a movie it can read"), std::string::npos) << named.err;
}

// A card given without -r whose movies are all in subfolders: nothing converted is a failure that
// says where the movies are, for the conversion and for verify; -r takes them.
TEST(Batch, AFolderWhoseMoviesAreAllInSubfoldersNeedsR) {
  const fs::path dir = freshDir("only_subfolders");
  const fs::path card = dir / "A001";
  fs::create_directories(card / "CLIP1");
  fs::create_directories(card / "CLIP2");
  CopyFixture(card / "CLIP1", "r10k_12", "a.mov");
  CopyFixture(card / "CLIP2", "r10k_12", "b.mov");
  { std::ofstream(card / "notes.txt") << "not a movie"; }
  const std::string says = "no movies in " + card.string() + " (2 subfolders; -r takes them)\n";
  // Counted as words are: one file that is not a movie.
  const auto logged = RunMov2dpx({"-v", "-o", (dir / "out").string(), card.string()});
  EXPECT_NE(logged.err.find("Folder " + card.string() +
                            ": 0 movies; passed over 2 folders and 1 file that are not "
                            "movies\n"),
            std::string::npos)
      << logged.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", "-o", (dir / "out").string(), card.string()},
        std::vector<std::string>{"verify", "-o", (dir / "out").string(), card.string()}}) {
    SCOPED_TRACE(args.front());
    const auto r = RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  }
  const auto taken = RunMov2dpx({"-q", "-r", "-o", (dir / "out").string(), card.string()});
  EXPECT_EQ(taken.exitStatus, 0) << taken.err;
  EXPECT_EQ(SplitLines(taken.out).size(), 24u);
  // A folder with a movie of its own beside subfolders converts that movie, as before.
  CopyFixture(card, "r10k_12", "c.mov");
  fs::remove(card / "notes.txt");
  fs::remove_all(card / "CLIP2");
  const auto own = RunMov2dpx({"-v", "-o", (dir / "out2").string(), card.string()});
  EXPECT_EQ(own.exitStatus, 0) << own.err;
  EXPECT_NE(own.err.find("Folder " + card.string() + ": 1 movie; passed over 1 folder that is not a movie\n"),
            std::string::npos)
      << own.err;
  EXPECT_EQ(SplitLines(own.out), DpxPaths((dir / "out2").string(), "c", 12));
}

// "File N of M" counts movies in order from the first one: a folder among the arguments counts as
// the movies it holds, not as one.
TEST(Batch, TheCounterCountsMoviesFromTheFirst) {
  const fs::path dir = freshDir("counter");
  const std::string a = CopyFixture(dir, "r10k_12", "a.mov");
  fs::create_directories(dir / "f" / "deeper");
  CopyFixture(dir / "f", "r10k_12", "b.mov");
  CopyFixture(dir / "f", "r10k_12", "c.mov");
  CopyFixture(dir / "f" / "deeper", "r10k_12", "e.mov");
  const std::string d = CopyFixture(dir, "r10k_12", "d.mov");
  const std::string F = (dir / "f").string();
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "-r" : "");
    std::vector<std::string> args = {"-o", (dir / "out").string(), a, F, d};
    if (recursive) args.insert(args.begin(), "-r");
    const auto r = RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> counted;
    for (const std::string& line : SplitLines(r.err)) {
      if (line.starts_with("File ")) counted.push_back(line.substr(0, line.find(':')));
    }
    const std::vector<std::string> want =
        recursive ? std::vector<std::string>{"File 1 of 5", "File 2 of 5", "File 3 of 5", "File 4 of 5", "File 5 of 5"}
                  : std::vector<std::string>{"File 1 of 4", "File 2 of 4", "File 3 of 4", "File 4 of 4"};
    EXPECT_EQ(counted, want) << r.err;
  }
}
