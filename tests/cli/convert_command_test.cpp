// `mov2dpx [convert]` end to end, run as a child process: inputs from arguments, folders and standard
// input, the options, the printed paths, exit statuses, Ctrl-C, the sample movie and the views.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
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
using clitest::Concat;
using clitest::CopyFixture;
using clitest::DpxPaths;
using clitest::RunMov2dpx;
using clitest::RunOptions;
using clitest::SplitLines;

namespace {

// A fresh folder of the build tree for one test.
fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_convert", name); }

// The checks the translator's oracle tests make, on the files a run printed: the packet of the
// fixture behind a big-endian header of the right size.
void expectFixtureFrames(const std::vector<std::string>& paths, const std::string& fixture) {
  // An ASSERT here ends only this helper, and the calling test goes on with its next statement.
  // The paths must be in frame order, because the path at index k is held against packet k of the
  // fixture.
  const oracle::VideoFacts facts = oracle::Facts(fixture);
  // Fatal, because the loop indexes the packet sizes and MD5s by the position in paths.
  ASSERT_EQ(paths.size(), facts.packets.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    SCOPED_TRACE(paths[k]);
    const auto file = m2dtest::ReadFileBytes(paths[k]);
    // The size is settled before the hash: subspan(2048) needs at least 2048 bytes, so a shorter
    // file must stop the helper here.
    ASSERT_EQ(file.size(), 2048 + facts.packets[k].size);
    // The magic number tells the byte order: a DPX header written little-endian would begin with
    // XPDS.
    EXPECT_EQ(std::memcmp(file.data(), "SDPX", 4), 0);
    // Only the bytes after the header are hashed, so the frame data must be the stored packet
    // unchanged, while header fields such as file name or timecode may differ without failing this
    // check.
    EXPECT_EQ(m2dtest::Md5Hex(std::span(file).subspan(2048)), facts.packetMd5[k]);
  }
}

// Uses EXPECT because a fatal gtest assertion needs a function that returns void. The path is
// returned even when the write failed, with the failure already recorded against the test.
std::string writeBuiltMovie(const fs::path& path, m2dtest::VideoShape shape) {
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  EXPECT_EQ(b.write(path.string()), qt::noErr) << b.firstError();
  return path.string();
}

}  // namespace

TEST(ConvertCommand, HelpVersionAndUsageErrors) {
  const auto help = RunMov2dpx({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("Usage: mov2dpx", 0), 0u) << help.out;
  // What the README's synopsis shows is in the help too.
  for (const char* option : {"--output", "--output-dir", "--subfolders", "--null", "--quiet", "--verbose", "--log",
                             "--version", "--allow-gaps", "HH:MM:SS;FF", "mov2dpx sample", "--no-clobber"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(RunMov2dpx({"-h"}).out, help.out);
  EXPECT_EQ(RunMov2dpx({"convert", "--help"}).out, help.out);

  const auto version = RunMov2dpx({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("mov2dpx \\d+\\.\\d+\\.\\d+\n"))) << version.out;

  const fs::path dir = freshDir("usage");
  const std::string movie = CopyFixture(dir, "r10k_12", "a.mov");
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--bogus", movie}, "unknown option --bogus"},
      {{"--digits", "0", movie}, "--digits wants a number from 1 to 18, not '0'"},
      {{"--digits=x", movie}, "--digits wants a number"},
      {{"--start-number", "-3", movie}, "--start-number wants a number from 0 or 'timecode'"},
      {{"--frames", "9-3", movie}, "--frames wants A-B, A- (to the end), -B (from the start) or A+N"},
      {{"--frames", "3", movie}, "--frames wants A-B"},
      {{"--frames", "-", movie}, "--frames wants A-B"},
      {{"--frames", "3+0", movie}, "--frames wants A-B"},
      {{"--frames", "01:00:02:00-01:00:01:00", movie}, "--frames wants A-B"},
      {{"--frames", "01:00:61:00-", movie}, "--frames wants A-B"},
      {{"-x", movie}, "unknown option -x"},
      {{movie, "-o"}, "needs a value"},
      {{"--output-dir=", movie}, "needs a value"},
      {{"--log"}, "needs a value"},
      {{"-q", "-v", movie}, "exclude each other"},
      {{"-o", movie, movie}, "output folder '" + movie + "': Not a directory"},
      {{"--output", movie + "/sub", movie}, "output folder '" + movie + "/sub': Not a directory"},
      {{"--sample", movie}, "--sample takes no MOVIE"},
      {{"--log", (dir / "no" / "such" / "log").string(), movie}, "cannot open log file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'mov2dpx --help'"), std::string::npos) << r.err;
  }
  // No usage error converted anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(ConvertCommand, PathsFromArgumentsFoldersAndStandardInput) {
  const fs::path dir = freshDir("inputs");
  const std::string a = CopyFixture(dir, "r10k_24_tc", "a.mov");
  const std::string b = CopyFixture(dir, "r10k_12", "b.mov");
  fs::create_directory(dir / "folder");
  const std::string c = CopyFixture(dir / "folder", "r10k_15", "c.mov");
  const std::string d = CopyFixture(dir / "folder", "r10k_12", "d.mov");
  const std::string D = dir.string();
  const auto aFiles = DpxPaths(D, "a", 48), bFiles = DpxPaths(D, "b", 12);
  const auto cFiles = DpxPaths(D + "/folder", "c", 12), dFiles = DpxPaths(D + "/folder", "d", 12);

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> stdinText;
    std::vector<std::string> printed;
  } cases[] = {
      {"arguments in order", {b, a}, std::nullopt, Concat({bFiles, aFiles})},
      {"convert subcommand", {"convert", a}, std::nullopt, aFiles},
      {"folder argument", {D + "/folder"}, std::nullopt, Concat({cFiles, dFiles})},
      {"standard input, no argument", {}, b + "\n" + a + "\n", Concat({bFiles, aFiles})},
      {"standard input as -", {"-q", a, "-"}, b + "\r\n\n", Concat({aFiles, bFiles})},
      {"-- ends the options", {"--", a}, std::nullopt, aFiles},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    RunOptions o;
    o.stdinText = cs.stdinText;
    const auto r = RunMov2dpx(cs.args, o);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SplitLines(r.out), cs.printed);
    for (const auto& p : cs.printed) fs::remove(p);
  }

  // With -0 a name ends only at its NUL: a carriage return in it is part of the name (a line of
  // text would lose it, as a CRLF list needs), on the way in and on the way out.
  const std::string cr = CopyFixture(dir, "r10k_12", "take\r2.mov\r");
  RunOptions nul;
  nul.stdinText = cr + std::string(1, '\0');
  const auto withNul = RunMov2dpx({"-0", "-q", "-"}, nul);
  EXPECT_EQ(withNul.exitStatus, 0) << withNul.err;
  const auto crFiles = DpxPaths(D, "take\r2", 12);
  EXPECT_EQ(SplitLines(withNul.out, '\0'), crFiles);
  for (const auto& p : crFiles) EXPECT_TRUE(fs::exists(p)) << p;

  // The printed files are what the oracle checks accept.
  const auto r = RunMov2dpx({"-q", a, b});
  ASSERT_EQ(r.exitStatus, 0);
  const auto printed = SplitLines(r.out);
  ASSERT_EQ(printed.size(), 60u);
  expectFixtureFrames({printed.begin(), printed.begin() + 48}, "r10k_24_tc");
  expectFixtureFrames({printed.begin() + 48, printed.end()}, "r10k_12");
}

TEST(ConvertCommand, OutputOptions) {
  const fs::path dir = freshDir("output_options");
  const std::string a = CopyFixture(dir, "r10k_12", "a.mov");
  const std::string D = dir.string();
  // Made beforehand because -o refuses a folder that does not exist, as the usage test shows. The
  // a_ subfolders are not made here: the conversion has to create them.
  fs::create_directory(dir / "out");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string folder;
    char separator;
  } cases[] = {
      {"beside the movie", {a}, D, '\n'},
      {"--subfolders", {"--subfolders", a}, D + "/a_", '\n'},
      {"-s", {"-s", a}, D + "/a_", '\n'},
      {"-o", {"-o", D + "/out", a}, D + "/out", '\n'},
      {"--output-dir=", {"--output-dir=" + D + "/out", a}, D + "/out", '\n'},
      {"-o with --subfolders", {"-s", "-o", D + "/out", a}, D + "/out/a_", '\n'},
      {"--null", {"--null", a}, D, '\0'},
      {"-0 bundled", {"-0s", a}, D + "/a_", '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto expected = DpxPaths(c.folder, "a", 12);
    // Splitting at the case's own separator checks it as well: paths ended by the wrong character
    // would come back as one long entry instead of 12.
    EXPECT_EQ(SplitLines(r.out, c.separator), expected);
    if (c.separator == '\0') {
      EXPECT_EQ(r.out.find('\n'), std::string::npos);
    }
    // Three cases write to the same a_ folder and two each to D and D/out. Without the removal,
    // files left by an earlier case would satisfy the existence check of a later one that wrote
    // nothing.
    for (const auto& p : expected) {
      EXPECT_TRUE(fs::is_regular_file(p)) << p;
      fs::remove(p);
    }
  }
}

TEST(ConvertCommand, ExitStatusOneWhenAMovieFailedOrCameShort) {
  const fs::path dir = freshDir("failures");
  const std::string good = CopyFixture(dir, "r10k_12", "good.mov");
  { std::ofstream(dir / "text.mov") << "not a movie"; }
  m2dtest::VideoShape gap;
  gap.durations.assign(4, 100);
  // Sample 2 is empty and the other three have 512 bytes each. The expected paths keep the frame
  // numbers, so they go 00000, 00001, 00003: a failed frame leaves a hole and the later ones do
  // not move up.
  for (int i = 0; i < 4; ++i) gap.samples.push_back(i == 2 ? m2dtest::Bytes{} : m2dtest::sampleBytes(0, i, 16 * 8 * 4));
  // The trailing underscore is needed because short is a C++ keyword.
  const std::string short_ = writeBuiltMovie(dir / "gap.mov", gap);
  fs::create_directory(dir / "taken");
  // With -s the subfolder for t.mov is t_, and the plain file of that name written next makes
  // creating it fail.
  const std::string taken = CopyFixture(dir / "taken", "r10k_12", "t.mov");
  { std::ofstream(dir / "taken" / "t_") << "a file where the subfolder would go"; }

  const std::string D = dir.string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> printed;
    // Fragments that must appear in standard error; those ending in a newline also fix where the
    // message ends.
    std::vector<std::string> errorLines;  // shown on standard error
  } cases[] = {
      {"a movie that cannot be opened",
       {good, D + "/text.mov"},
       DpxPaths(D, "good", 12),
       {"File 2 of 2: " + D + "/text.mov: failed: not a movie it can read ("}},
      {"a missing movie",
       {D + "/missing.mov", good},
       DpxPaths(D, "good", 12),
       {"File 1 of 2: " + D + "/missing.mov: failed: No such file or directory\n"}},
      {"a frame without sample bytes",
       {short_},
       {D + "/gap_00000.dpx", D + "/gap_00001.dpx", D + "/gap_00003.dpx"},
       {"Error: could not get frame data for frame 2!\n"}},
      {"a subfolder that cannot be made",
       {"-s", taken},
       {},
       {"failed: could not create folder " + D + "/taken/t_: File exists\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    // The good movie's 12 paths are expected whether it comes before or after the bad one, so one
    // failed input must not stop the batch.
    EXPECT_EQ(SplitLines(r.out), c.printed);
    for (const auto& line : c.errorLines) EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Frame 0:"), std::string::npos) << "per-frame lines only with --verbose";
    // Each failure is told once: the log's own line for it is not repeated on standard error.
    EXPECT_EQ(r.err.find("Error: could not initialize"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error: could not create folder!"), std::string::npos) << r.err;
    for (const auto& p : c.printed) fs::remove(p);
  }
  // All good: 0.
  const auto ok = RunMov2dpx({good});
  // The same good movie alone gives 0, so the status 1 above comes from the bad input beside it.
  EXPECT_EQ(ok.exitStatus, 0) << ok.err;
}

TEST(ConvertCommand, LogTextsGoToTheLogFileExactly) {
  const fs::path dir = freshDir("log");
  const std::string a = CopyFixture(dir, "r10k_12", "a.mov");
  const std::string logPath = (dir / "run.log").string();
  const auto r = RunMov2dpx({"--log", logPath, "-q", a});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string log = m2dtest::ReadFileText(logPath);
  const std::string header =
      "Total DPX Header size = 2048 bytes\n  FileInfo size   = 768 bytes\n  ImageInfo size  = 640 bytes\n"
      "  SourceInfo size = 256 bytes\n  FilmInfo size   = 256 bytes\n  VideoInfo size  = 128 bytes\n";
  EXPECT_NE(log.find(header), std::string::npos) << log;
  for (int k : {0, 11}) {
    char line[64];
    std::snprintf(line, sizeof line, "Frame %d: %s/a_%05d.dpx\n", k, dir.c_str(), k);
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }

  // --log - and --verbose put the per-frame lines on standard error.
  for (const auto& args : {std::vector<std::string>{"--log", "-", a}, std::vector<std::string>{"--verbose", a}}) {
    const auto v = RunMov2dpx(args);
    EXPECT_EQ(v.exitStatus, 0);
    EXPECT_NE(v.err.find("Frame 11: " + dir.string() + "/a_00011.dpx\n"), std::string::npos) << v.err;
  }
  // -v tells of the movie and its files, not of the program's own structures.
  const auto verbose = RunMov2dpx({"-v", a});
  EXPECT_EQ(verbose.err.find("Info size"), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.err.find("Header size"), std::string::npos) << verbose.err;
}

// A misspelt subcommand and an empty list of movies (an unset variable in a cron job or a Slurm
// script, standard input /dev/null) are usage errors: nothing read, made or written anywhere.
TEST(ConvertCommand, ASlipOrNoMovieTouchesNothing) {
  const fs::path dir = freshDir("slips");
  fs::create_directories(dir / "card");
  fs::create_directories(dir / "tmp");
  const std::string movie = CopyFixture(dir / "card", "r10k_12", "A001C001.mov");
  RunOptions o;
  o.workDir = dir.string();
  o.env = {{"TMPDIR", (dir / "tmp").string()}};
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"verfiy", movie}, "mov2dpx: unknown command 'verfiy' (did you mean verify?)\n"},
      {{"convret", "-q", movie}, "mov2dpx: unknown command 'convret' (did you mean convert?)\n"},
      {{"to-moive", movie}, "(did you mean to-movie?)\n"},
      {{"smaple"}, "(did you mean sample?)\n"},
      {{"frobnicate", movie}, "mov2dpx: unknown command 'frobnicate'\n"},
      {{"--checksum", "md5", "-o", "delivery"}, "mov2dpx: no movie given"},
      {{"-o", (dir / "delivery").string(), "--"}, "mov2dpx: no movie given"},
      {{}, "mov2dpx: no movie given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const auto r = RunMov2dpx(c.args, o);
    EXPECT_EQ(r.exitStatus, 2) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Only the card's movie, an empty TMPDIR, no delivery folder.
  std::vector<fs::path> left;
  for (const auto& e : fs::recursive_directory_iterator(dir)) left.push_back(e.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{dir / "card", movie, dir / "tmp"}));

  // A word that names an existing file is a movie, and a path or a name with a dot is never taken
  // for a command.
  const fs::path named = dir / "card" / "clip";
  fs::copy_file(movie, named);
  o.workDir = (dir / "card").string();
  const auto word = RunMov2dpx({"-q", "clip"}, o);
  EXPECT_EQ(word.exitStatus, 0) << word.err;
  EXPECT_EQ(SplitLines(word.out).size(), 12u);
  const auto dotted = RunMov2dpx({"verfiy.mov"}, o);
  EXPECT_EQ(dotted.exitStatus, 1);
  EXPECT_NE(dotted.err.find("verfiy.mov: failed: No such file or directory"), std::string::npos) << dotted.err;
}

TEST(ConvertCommand, TheSampleMovieOnlyWhenAsked) {
  const fs::path dir = freshDir("sample");
  RunOptions o;
  o.env = {{"TMPDIR", dir.string()}};
  const auto r = RunMov2dpx({"sample"}, o);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::smatch where;
  ASSERT_TRUE(std::regex_search(r.err, where, std::regex("DPX files written to (\\S+)\n"))) << r.err;
  const fs::path folder = where[1].str();
  EXPECT_EQ(folder.parent_path(), dir);
  const auto printed = SplitLines(r.out);
  ASSERT_EQ(printed.size(), 48u);
  EXPECT_EQ(printed, DpxPaths(folder.string(), "sample", 48));
  // A 10-bit RGB test pattern with the timecode 01:00:00:00 at 24 fps: ffmpeg reads it as such.
  const auto first = m2dtest::ReadFileBytes(printed.front());
  ASSERT_GE(first.size(), 2048u);
  EXPECT_EQ(std::memcmp(first.data() + 1920, "\x01\x00\x00\x00", 4), 0);
  const auto last = m2dtest::ReadFileBytes(printed.back());
  ASSERT_GE(last.size(), 2048u);
  EXPECT_EQ(std::memcmp(last.data() + 1920, "\x01\x00\x01\x23", 4), 0);  // 01:00:01:23
  const auto probe =
      oracle::Run("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + oracle::Quote(printed.front()));
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.out, "640,360\n");

  // The older spelling, and a folder of one's own (made with its parents) for the movie and its files.
  const auto explicitSample = RunMov2dpx({"--sample", "-q"}, o);
  EXPECT_EQ(explicitSample.exitStatus, 0);
  EXPECT_EQ(SplitLines(explicitSample.out).size(), 48u);
  EXPECT_TRUE(explicitSample.err.empty()) << explicitSample.err;
  const fs::path into = dir / "here" / "and" / "there";
  const auto placed = RunMov2dpx({"sample", "-q", "-o", into.string()}, o);
  EXPECT_EQ(placed.exitStatus, 0) << placed.err;
  EXPECT_EQ(SplitLines(placed.out), DpxPaths(into.string(), "sample", 48));
  EXPECT_TRUE(fs::is_regular_file(into / "sample.mov"));
  EXPECT_EQ(RunMov2dpx({"sample", "clip.mov"}, o).exitStatus, 2);
  const auto help = RunMov2dpx({"sample", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: mov2dpx sample [-o DIR]", 0), 0u) << help.out;

  // The README's run command with no movie converts the sample (with the command already built).
  const fs::path runs = freshDir("run_sh");
  const auto run = m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(runs.string()) + " && TMPDIR=" +
                                       m2dtest::ShellQuoted(runs.string()) + " MOV2DPX=" +
                                       m2dtest::ShellQuoted(clitest::Mov2dpxPath()) + " bash " +
                                       m2dtest::ShellQuoted(std::string(MOV2DPX_SOURCE_DIR) + "/scripts/run.sh") +
                                       " </dev/null 2>/dev/null");
  EXPECT_EQ(run.status, 0);
  const auto runPaths = SplitLines(run.out);
  ASSERT_EQ(runPaths.size(), 48u);
  EXPECT_EQ(fs::path(runPaths.front()).parent_path().parent_path(), runs);
  EXPECT_EQ(fs::path(runPaths.front()).filename(), "sample_00000.dpx");
}

// -o and --output for every command that writes; a missing folder is made with its parents.
TEST(ConvertCommand, OutputInEveryCommandAndMissingFolders) {
  const fs::path dir = freshDir("outputs");
  const std::string movie = CopyFixture(dir, "r10k_12", "a.mov");
  const fs::path nested = dir / "a" / "b" / "c";
  const auto made = RunMov2dpx({"-q", "--output", nested.string(), movie});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_EQ(SplitLines(made.out), DpxPaths(nested.string(), "a", 12));
  // A dry run makes no folder.
  const auto dry = RunMov2dpx({"--dry-run", "-o", (dir / "e").string(), movie});
  EXPECT_EQ(dry.exitStatus, 0) << dry.err;
  EXPECT_EQ(SplitLines(dry.out), DpxPaths((dir / "e").string(), "a", 12));
  EXPECT_FALSE(fs::exists(dir / "e"));

  // verify takes the conversion's --output; to-movie's --output goes into a folder it makes.
  const auto held = RunMov2dpx({"verify", movie, "--output", nested.string()});
  EXPECT_EQ(held.exitStatus, 0) << held.out << held.err;
  EXPECT_NE(held.out.find("12 frames checked in " + nested.string() + ", all hold"), std::string::npos) << held.out;
  const fs::path back = dir / "x" / "y" / "back.mov";
  const auto rewrapped = RunMov2dpx({"to-movie", nested.string(), "--output", back.string()});
  EXPECT_EQ(rewrapped.exitStatus, 0) << rewrapped.err;
  EXPECT_TRUE(fs::is_regular_file(back));
}

TEST(ConvertCommand, ProgressOnATerminalAndAsPlainLines) {
  const fs::path dir = freshDir("views");
  const std::string a = CopyFixture(dir, "r10k_24_tc", "a.mov");
  { std::ofstream(dir / "bad.mov") << "not a movie"; }
  const std::string bad = (dir / "bad.mov").string();

  RunOptions tty;
  // The view depends on standard error being a terminal: the same two movies run without this
  // setting must give no escape or carriage return, as checked further down.
  tty.stderrOnTerminal = true;
  tty.columns = 100;
  const auto t = RunMov2dpx({a, bad}, tty);
  EXPECT_EQ(t.exitStatus, 1);
  EXPECT_EQ(SplitLines(t.out).size(), 48u);
  // The line is redrawn in place and reaches 100%, then the movie's result follows on its own line.
  EXPECT_NE(t.err.find("\r\033[K"), std::string::npos) << t.err;
  // The position of 100.0% is the start of the next search, so the result line is accepted only
  // when it comes after the finished progress line.
  const auto full = t.err.find("100.0%");
  ASSERT_NE(full, std::string::npos) << t.err;
  const auto result = t.err.find("File 1 of 2: " + a + ": 48 of 48 frames written\n", full);
  EXPECT_NE(result, std::string::npos) << t.err;
  EXPECT_NE(t.err.find("File 2 of 2: " + bad + ": failed"), std::string::npos) << t.err;
  // No progress line is wider than the terminal (a wrapped line could not be redrawn in place).
  std::size_t drawn = 0;
  for (std::size_t at = t.err.find("\033[K"); at != std::string::npos; at = t.err.find("\033[K", at + 1)) {
    // The erase sequence is three bytes long: escape, bracket and K. The drawn text runs from
    // there to the next carriage return or newline, or to the end of the output when neither
    // follows.
    const std::size_t start = at + 3;
    const std::string line = t.err.substr(start, t.err.find_first_of("\r\n", start) - start);
    // Result lines carry the movie's path and may be wider than the terminal, so the width limit
    // is applied only to lines with a percentage.
    if (line.find('%') == std::string::npos) continue;  // a result line, written once
    ++drawn;
    // Strictly less than the 100 columns set above, which leaves the last column free. The size is
    // in bytes, so it equals the width only for plain ASCII text.
    EXPECT_LT(line.size(), 100u) << line;
  }
  // One drawn line would not show any redrawing, and with none the width check in the loop would
  // have passed without testing anything.
  EXPECT_GE(drawn, 2u);
  // Of two movies, the line also tells the time left for the batch; of one, only the movie's.
  EXPECT_NE(t.err.find("left, batch "), std::string::npos) << t.err;
  const auto single = RunMov2dpx({a}, tty);
  EXPECT_EQ(single.exitStatus, 0);
  EXPECT_NE(single.err.find(" left"), std::string::npos) << single.err;
  EXPECT_EQ(single.err.find("batch"), std::string::npos) << single.err;

  const auto plain = RunMov2dpx({a, bad});
  EXPECT_EQ(plain.exitStatus, 1);
  EXPECT_EQ(plain.err.find('\033'), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("File 1 of 2: " + a + ": 48 of 48 frames written\n"), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("File 2 of 2: " + bad + ": failed"), std::string::npos) << plain.err;

  // Run with the terminal settings, where progress would otherwise be drawn, so the empty output
  // is due to --quiet.
  const auto quiet = RunMov2dpx({"--quiet", a}, tty);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}
