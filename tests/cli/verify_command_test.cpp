// mov2dpx verify: a sequence the conversion wrote holds (exit 0) under the options it was written
// with; every kind of damage is named, one line per fault, and makes the exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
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

constexpr const char* kFixture = "r10k_2997df_40";  // 40 frames at 29.97 drop-frame from 00:00:59;20

std::string copyFixture(const fs::path& dir, const std::string& fixture = kFixture) {
  return clitest::CopyFixture(dir, fixture);
}

void convert(const std::vector<std::string>& args) {
  const clitest::RunResult r = RunMov2dpx(args);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
}

std::vector<std::string> faultLines(const std::string& out) {
  std::vector<std::string> lines = SplitLines(out);
  if (!lines.empty()) lines.pop_back();  // the summary
  return lines;
}

void flipByte(const fs::path& file, std::uint64_t offset) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  const int c = f.get();
  f.seekp(static_cast<std::streamoff>(offset));
  f.put(static_cast<char>(c ^ 0x5A));
}

}  // namespace

TEST(VerifyCommand, AnUntouchedSequenceHoldsAndAChangedByteAndARemovedFileAreNamed) {
  const fs::path dir = m2dtest::FreshDir("cli_verify", "untouched_then_damaged");
  const std::string movie = copyFixture(dir);
  const fs::path out = dir / "out";
  fs::create_directory(out);
  convert({"-q", "-o", out.string(), movie});

  // One reader, then (below) the default of several: the same result, faults in frame order.
  clitest::RunResult r = RunMov2dpx({"verify", "-j", "1", movie, out.string()});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_TRUE(faultLines(r.out).empty()) << r.out;
  EXPECT_NE(r.out.find("40 frames checked"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("all hold"), std::string::npos) << r.out;

  const fs::path seven = out / "r10k_2997df_40_00007.dpx";
  const fs::path nine = out / "r10k_2997df_40_00009.dpx";
  flipByte(seven, 2048 + 1000);
  fs::remove(nine);
  r = RunMov2dpx({"verify", movie, out.string()});
  EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
  const std::vector<std::string> faults = faultLines(r.out);
  ASSERT_EQ(faults.size(), 2u) << r.out;
  EXPECT_EQ(faults[0].rfind("changed payload: " + seven.string() + " (frame 7)", 0), 0u) << faults[0];
  EXPECT_NE(faults[0].find("from byte 1000 of"), std::string::npos) << faults[0];
  EXPECT_EQ(faults[1], "missing: " + nine.string() + " (frame 9)");
  EXPECT_NE(r.out.find("38 hold, 1 missing, 1 changed payload"), std::string::npos) << r.out;
}

TEST(VerifyCommand, ChecksTheFilesTheNamingOptionsGave) {
  const fs::path dir = m2dtest::FreshDir("cli_verify", "naming");
  const std::string movie = copyFixture(dir);
  const struct {
    const char* name;
    std::vector<std::string> options;  // given to both the conversion and verify
    const char* folder;                // where the files go, under dir/NAME
    const char* firstFile;
    int frames;  // checked
  } cases[] = {
      {"subfolders", {"-s"}, "r10k_2997df_40_", "r10k_2997df_40_00000.dpx", 40},
      // 00:00:59;20 is frame 59 * 30 + 20 = 1790.
      {"timecode numbers", {"--start-number", "timecode", "--digits", "7"}, "", "r10k_2997df_40_0001790.dpx", 40},
      {"a range", {"--frames=10-19", "--start-number", "1000"}, "", "r10k_2997df_40_01010.dpx", 10},
      {"a range to the end", {"--frames", "30-"}, "", "r10k_2997df_40_00030.dpx", 10},
      {"a range from the start", {"--frames", "-4"}, "", "r10k_2997df_40_00000.dpx", 5},
      {"a count of frames", {"--frames", "7+6"}, "", "r10k_2997df_40_00007.dpx", 6},
      {"one frame", {"--frames", "7+1"}, "", "r10k_2997df_40_00007.dpx", 1},
      // 00:00:59;25 is five frames after the first; 00:01:00;02 is ten (minute 1 drops ;00 and ;01).
      {"a range of labels", {"--frames", "00:00:59;25-00:01:00;02"}, "", "r10k_2997df_40_00005.dpx", 6},
      {"a label to the end", {"--frames", "00:01:00;02-"}, "", "r10k_2997df_40_00010.dpx", 30},
      {"the plain header", {"--plain-header"}, "", "r10k_2997df_40_00000.dpx", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / c.name;
    fs::create_directory(out);
    std::vector<std::string> args = {"-q", "-o", out.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(movie);
    convert(args);
    ASSERT_TRUE(fs::exists(out / c.folder / c.firstFile));

    std::vector<std::string> verify = {"verify", movie, out.string()};
    verify.insert(verify.end(), c.options.begin(), c.options.end());
    clitest::RunResult r = RunMov2dpx(verify);
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::to_string(c.frames) + (c.frames == 1 ? " frame checked" : " frames checked")),
              std::string::npos)
        << r.out;

    // Without the options the same folder does not hold the sequence verify expects.
    r = RunMov2dpx({"verify", movie, out.string()});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_FALSE(faultLines(r.out).empty()) << r.out;
  }
}

// An edit list that trims, moves and repeats frames: --shown-frames files hold other samples, in
// another order, under other timecodes than the stored frames would.
TEST(VerifyCommand, ChecksTheShownFramesOfAnEditList) {
  const fs::path dir = m2dtest::FreshDir("cli_verify", "shown");
  const std::string movie = (dir / "edited.mov").string();
  ASSERT_NO_FATAL_FAILURE(clitest::WriteEditedMovie(movie));
  convert({"-q", "--shown-frames", movie});

  clitest::RunResult r = RunMov2dpx({"verify", "--shown-frames", movie});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("5 frames checked"), std::string::npos) << r.out;
  // Held against the stored frames, the files are the wrong samples and the sixth is missing.
  r = RunMov2dpx({"verify", movie});
  EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("missing: " + (dir / "edited_00005.dpx").string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("changed payload: " + (dir / "edited_00000.dpx").string()), std::string::npos) << r.out;
}

TEST(VerifyCommand, NamesEveryKindOfDamageOnItsOwnLine) {
  const fs::path dir = m2dtest::FreshDir("cli_verify", "damage");
  const std::string movie = copyFixture(dir);
  convert({"-q", movie});
  auto file = [&](int n) {
    char name[64];
    std::snprintf(name, sizeof name, "r10k_2997df_40_%05d.dpx", n);
    return dir / name;
  };
  // Each damage on a frame of its own; the line verify prints for it starts with `expected`.
  const struct {
    int frame;
    std::function<void(const fs::path&)> damage;
    std::string expected;
    const char* detail;
  } cases[] = {
      {2, [](const fs::path& f) { flipByte(f, 1923); }, "changed header", "time code"},
      {3, [](const fs::path& f) { flipByte(f, 16); }, "changed header", "file size"},
      {4, [](const fs::path& f) { flipByte(f, 1300); }, "changed header", "image elements 2 to 8"},
      {5, [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 1); }, "changed payload",
       "bytes of image data"},
      {6, [](const fs::path& f) { fs::resize_file(f, 100); }, "changed header", "shorter than"},
      {8,
       [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);  // read, it would never end
       },
       "unreadable", "not a regular file"},
      {11,
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "unreadable", "not a regular file"},
  };
  for (const auto& c : cases) c.damage(file(c.frame));
  // The creation time is not the frame's: a file written at another time still holds.
  flipByte(file(12), 140);
  fs::copy_file(file(0), file(40));                            // past the movie's last frame
  fs::copy_file(file(0), dir / "r10k_2997df_40_0000041.dpx");  // another run's padding: not this sequence's name

  const clitest::RunResult r = RunMov2dpx({"verify", movie});
  EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
  const std::vector<std::string> faults = faultLines(r.out);
  ASSERT_EQ(faults.size(), std::size(cases) + 1) << r.out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expected + " " + std::to_string(cases[i].frame));
    const std::string prefix =
        cases[i].expected + ": " + file(cases[i].frame).string() + " (frame " + std::to_string(cases[i].frame) + ")";
    EXPECT_EQ(faults[i].rfind(prefix, 0), 0u) << faults[i];
    EXPECT_NE(faults[i].find(cases[i].detail), std::string::npos) << faults[i];
  }
  EXPECT_EQ(faults.back().rfind("unexpected extra frame: " + file(40).string(), 0), 0u) << faults.back();
  // The damaged time code is shown beside the one written: frame 2 is 00:00:59;22.
  EXPECT_NE(faults[0].find("written 00:00:59;22"), std::string::npos) << faults[0];
}

TEST(VerifyCommand, UsageErrorsAndMoviesItCannotRead) {
  const fs::path dir = m2dtest::FreshDir("cli_verify", "usage");
  const std::string movie = copyFixture(dir);
  const fs::path text = dir / "notes.txt";
  std::ofstream(text) << "not a movie\n";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"verify"}, 2, "needs a MOVIE"},
      // Operands past MOVIE FOLDER are a batch: each is a movie (or a folder of movies) to check.
      {{"verify", movie, dir.string(), "third"}, 1, "third: No such file or directory"},
      {{"verify", movie, movie, "--checksum", (dir / "clip.md5").string()}, 2, "--checksum names one manifest"},
      {{"verify", movie, "--digits", "0"}, 2, "--digits wants"},
      {{"verify", movie, "--frames", "9-3"}, 2, "--frames wants"},
      {{"verify", movie, "-j", "0"}, 2, "--jobs wants"},
      {{"verify", movie, "--checksum"}, 2, "needs a value"},
      {{"verify", movie, "--bogus"}, 2, "unknown option --bogus"},
      {{"verify", text.string()}, 1, "not a movie it can read"},
      {{"verify", (dir / "absent.mov").string()}, 1, "No such file"},
      {{"verify", movie, "--checksum", (dir / "absent.md5").string()}, 1, "No such file"},
      {{"verify", movie, "--checksum", text.string()}, 1, "does not say which sums"},
  };
  for (const auto& c : cases) {
    const clitest::RunResult r = RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const clitest::RunResult help = RunMov2dpx({"verify", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("usage: mov2dpx verify"), std::string::npos);
}

// The manifest is read as `md5sum -c` reads it: line ends of either kind, the binary-mode marker,
// a second line for a file with another sum failing (the first does not win). Whatever bears the
// manifest's name is read or refused, never taken for no manifest; a file of the wrong size is not
// summed.
TEST(VerifyCommand, ReadsTheManifestAsMd5sumDoes) {
  const fs::path dir = m2dtest::FreshDir("cli_verify", "manifest_reading");
  const std::string movie = copyFixture(dir);
  const fs::path out = dir / "out";
  fs::create_directory(out);
  convert({"-q", "--checksum", "md5", "-o", out.string(), movie});
  const fs::path manifest = out / "r10k_2997df_40.md5";
  const std::string written = m2dtest::ReadFileText(manifest);
  const std::string firstLine = written.substr(0, written.find('\n') + 1);
  const std::string frame0 = (out / "r10k_2997df_40_00000.dpx").string();
  const struct {
    const char* name;
    std::function<std::string(std::string)> rewrite;
    bool holds;  // for md5sum -c and for verify
  } cases[] = {
      {"crlf",
       [](std::string text) {
         std::string crlf;
         for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       },
       true},
      {"binary_marker",
       [](std::string text) {
         for (std::size_t at = 0; (at = text.find("  r10k", at)) != std::string::npos; ++at) text[at + 1] = '*';
         return text;
       },
       true},
      {"duplicated_line", [&](std::string text) { return text + firstLine; }, true},
      {"duplicated_wrong_line",
       [](std::string text) { return text + std::string(32, '0') + "  r10k_2997df_40_00000.dpx\n"; }, false},
      {"wrong_line_first",
       [](std::string text) { return std::string(32, '0') + "  r10k_2997df_40_00000.dpx\n" + text; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(manifest, std::ios::binary | std::ios::trunc) << c.rewrite(written);
    const m2dtest::CommandResult md5sum = m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(out.string()) +
                                                              " && md5sum -c --quiet r10k_2997df_40.md5 2>&1");
    EXPECT_EQ(md5sum.status == 0, c.holds) << md5sum.out;
    const clitest::RunResult r = RunMov2dpx({"verify", movie, out.string()});
    EXPECT_EQ(r.exitStatus, c.holds ? 0 : 1) << r.out << r.err;
    if (!c.holds) {
      const std::vector<std::string> faults = faultLines(r.out);
      ASSERT_EQ(faults.size(), 1u) << r.out;
      EXPECT_EQ(
          faults[0],
          "checksum mismatch: " + frame0 + " (frame 0): " + manifest.string() + " gives it two different sums, " +
              (std::string(c.name) == "wrong_line_first" ? std::string(32, '0') + " and " + firstLine.substr(0, 32)
                                                         : firstLine.substr(0, 32) + " and " + std::string(32, '0')));
    }
  }

  // A frame of the wrong size is told as such, and not read whole for a sum that cannot hold.
  std::ofstream(manifest, std::ios::binary | std::ios::trunc) << written;
  fs::resize_file(frame0, fs::file_size(frame0) - 1);
  clitest::RunResult r = RunMov2dpx({"verify", movie, out.string()});
  EXPECT_EQ(r.exitStatus, 1);
  ASSERT_EQ(faultLines(r.out).size(), 1u) << r.out;
  EXPECT_EQ(faultLines(r.out)[0].rfind("changed payload: " + frame0, 0), 0u) << r.out;

  // A FIFO, a folder, a link to a device bearing the manifest's name: refused, each by name.
  const struct {
    const char* name;
    std::function<void()> make;
  } impostors[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(manifest); }},
      {"device", [&] { fs::create_symlink("/dev/zero", manifest); }},
  };
  for (const auto& c : impostors) {
    SCOPED_TRACE(c.name);
    fs::remove_all(manifest);
    c.make();
    r = RunMov2dpx({"verify", movie, out.string()});
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(manifest.string() + ": not a regular file"), std::string::npos) << r.out << r.err;
  }
}

TEST(VerifyCommand, EachKindOfFaultAloneFailsTheCheck) {
  // The unreadable-file case runs as nobody, who must reach the program and the folders.
  const m2dtest::OpenScratchDir scratch("cli-verify");
  const fs::path dir = scratch.path() / "faults_alone";
  fs::create_directory(dir);
  const std::string exe = scratch.copyProgram(clitest::Mov2dpxPath()).string();
  const std::string movie = copyFixture(dir);
  const fs::path written = dir / "written";
  fs::create_directory(written);
  convert({"-q", "-o", written.string(), movie});
  auto file = [](const fs::path& folder, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "r10k_2997df_40_%05d.dpx", n);
    return folder / name;
  };
  // The DPX time code word (offset 1920, big-endian) that frame 5 carries: 00:00:59;25.
  auto frameFiveWord = [&] {
    const std::vector<std::uint8_t> five = m2dtest::ReadFileBytes(file(written, 5));
    return std::vector<std::uint8_t>(five.begin() + 1920, five.begin() + 1924);
  };
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> damage;
    bool unprivileged;  // run as someone the file's permissions keep out (root reads every file)
    std::string line;   // the one fault line, from its start
    std::string detail;  // a pattern its rest matches
  } cases[] = {
      {"one extra file", [&](const fs::path& f) { fs::copy_file(file(f, 0), file(f, 40)); }, false,
       "unexpected extra frame: " + file(dir / "extra", 40).string(), ""},
      {"one unreadable file", [&](const fs::path& f) { fs::permissions(file(f, 3), fs::perms::none); }, true,
       "unreadable: " + file(dir / "unreadable", 3).string() + " (frame 3)", "Permission denied"},
      {"one wrong label",
       [&](const fs::path& f) {
         const std::vector<std::uint8_t> word = frameFiveWord();
         std::fstream out(file(f, 2), std::ios::in | std::ios::out | std::ios::binary);
         out.seekp(1920);
         out.write(reinterpret_cast<const char*>(word.data()), 4);
       },
       false, "changed header: " + file(dir / "label", 2).string() + " (frame 2)",
       "time code 00:00:59[:;]25, written 00:00:59[:;]22"},
  };
  const char* folders[] = {"extra", "unreadable", "label"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / folders[i];
    fs::copy(written, folder);
    for (const auto& e : fs::directory_iterator(folder))
      fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    c.damage(folder);
    const std::string drop = c.unprivileged && root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const m2dtest::CommandResult r = m2dtest::RunCommand(
        drop + m2dtest::ShellQuoted(exe) + " verify " + m2dtest::ShellQuoted(movie) + " " +
        m2dtest::ShellQuoted(folder.string()) + " 2>&1; echo \"exit $?\"");
    const auto at = r.out.rfind("exit ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), "exit 1\n") << r.out;
    const std::vector<std::string> faults = faultLines(r.out.substr(0, at));
    ASSERT_EQ(faults.size(), 1u) << r.out;
    EXPECT_EQ(faults[0].rfind(c.line, 0), 0u) << faults[0];
    EXPECT_TRUE(std::regex_search(faults[0], std::regex(c.detail))) << faults[0];
  }
}
