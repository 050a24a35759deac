// mov2dpx info, run as people run it: tracks and the start and duration as timecode text, from the
// movie's timecode track or invented at the video's rate; the errors for what is not a readable movie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(MOV2DPX_FIXTURE_DIR) + "/" + name + ".mov"; }

std::string Scratch(const std::string& name) { return m2dtest::FreshDir("cli_info", name).string(); }

// Compares whole lines, not parts of them: "  timecode start: 01:00:00:00" is not found when the
// line goes on with "(timecode track)".
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : clitest::SplitLines(text)) {
    if (l == line) return true;
  }
  return false;
}

TEST(InfoCommand, StartAndDurationAsTimecodeText) {
  // The last field of a timecode counts frames, and a semicolon before it marks drop-frame.
  // prores_25, which converts to 25 files, lasts 00:00:01:00 at 25 frames a second; r10k_24_tc has
  // 48 frames and lasts 00:00:02:00 at 24.
  struct Case {
    const char* fixture;
    const char* start;
    const char* duration;
  } const cases[] = {
      {"r10k_24_tc", "01:00:00:00 (timecode track)", "00:00:02:00"},
      {"v210_2997df_tc", "00:00:59;00 (timecode track)", "00:00:04;00"},
      {"r210_25_tc", "10:00:00:00 (timecode track)", "00:00:01:05"},
      {"r10k_24_notc", "00:00:00:00 (invented, non-drop-frame)", "00:00:02:00"},
      {"prores_25", "00:00:00:00 (invented, non-drop-frame)", "00:00:01:00"},
      {"interlaced", "00:00:00;00 (invented, drop-frame)", "00:00:00;10"},
      {"r10k_60", "00:00:00:00 (invented, non-drop-frame)", "00:00:00:12"},
      // The video starts half a second in, 12 frames at 24 a second.
      {"empty_edit", "00:00:00:12 (invented, non-drop-frame)", "00:00:00:12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = Fixture(c.fixture);
    const clitest::RunResult r = clitest::RunMov2dpx({"info", path});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Holds for prores_25 too: converting it brings a warning on standard error, while info says
    // the same in a line of its normal output.
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = clitest::SplitLines(r.out);
    // Must stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), path);
    EXPECT_TRUE(HasLine(r.out, std::string("  timecode start: ") + c.start)) << r.out;
    EXPECT_TRUE(HasLine(r.out, std::string("  timecode duration: ") + c.duration)) << r.out;
  }
}

// The sound track comes first in this movie, so the video is track 2: the numbers run over all
// tracks, not over the video tracks alone.
TEST(InfoCommand, TracksOfAMovie) {
  const clitest::RunResult r = clitest::RunMov2dpx({"info", Fixture("audio_first")});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::vector<std::string> lines = clitest::SplitLines(r.out);
  ASSERT_GE(lines.size(), 5u) << r.out;
  // rfind with position 0 can match only at the start of the line, so this is a test for a prefix;
  // what follows it is left open.
  EXPECT_EQ(lines[2].rfind("  track 1: soun", 0), 0u) << lines[2];
  // The comparison is case-sensitive, so R10k must not be printed as r10k. At a time scale of
  // 12288 and 24 frames a second, a frame lasts 512 units.
  EXPECT_EQ(lines[3].rfind("  track 2: vide, codec R10k, 64x48, 24 samples, time scale 12288", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("24.000 fps"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4].rfind("  track 3: tmcd", 0), 0u) << lines[4];
  EXPECT_NE(lines[4].find("start 00:00:10:00 (24 fps)"), std::string::npos) << lines[4];
}

TEST(InfoCommand, ClearErrors) {
  const std::string dir = Scratch("errors");
  const std::string missing = dir + "/missing.mov";
  const std::string text = dir + "/notes.mov";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command opens it.
  std::ofstream(text) << "This is a text file, not a movie.\n";
  const std::string soundOnly = dir + "/sound_only.mov";
  m2dtest::MovieBuilder builder;
  builder.addSound({});
  ASSERT_EQ(builder.write(soundOnly), qt::noErr) << builder.firstError();

  struct Case {
    std::string path;
    std::string message;  // the start of the one line on standard error
  } const cases[] = {
      {missing, "mov2dpx: " + missing + ": No such file or directory"},
      {dir, "mov2dpx: " + dir + ": Is a directory"},
      {text, "mov2dpx: " + text + ": not a movie it can read: " + text + ": file: no movie atom in the file"},
      {soundOnly, "mov2dpx: " + soundOnly + ": the movie has no video track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const clitest::RunResult r = clitest::RunMov2dpx({"info", c.path});
    EXPECT_EQ(r.exitStatus, 1);
    const std::vector<std::string> lines = clitest::SplitLines(r.err);
    // One line for each failure, with no second message from a deeper layer. The check also
    // protects lines[0] below.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
  }
  // One bad movie among good ones: the good ones are described, the status says something failed.
  const clitest::RunResult mixed = clitest::RunMov2dpx({"info", Fixture("r10k_24_tc"), missing, Fixture("prores_25")});
  EXPECT_EQ(mixed.exitStatus, 1);
  EXPECT_TRUE(HasLine(mixed.out, Fixture("r10k_24_tc")));
  // The missing movie stands between the two good ones, so finding this line shows that info goes
  // on after a failure.
  EXPECT_TRUE(HasLine(mixed.out, Fixture("prores_25")));
}

// A wrong command line ends in status 2, unlike a movie that cannot be described, which ends in 1.
// Help that was asked for goes to standard output with 0.
TEST(InfoCommand, UsageAndHelp) {
  const clitest::RunResult help = clitest::RunMov2dpx({"info", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: mov2dpx info [--json] MOVIE...", 0), 0u) << help.out;
  const clitest::RunResult none = clitest::RunMov2dpx({"info"});
  EXPECT_EQ(none.exitStatus, 2);
  // The newline in the text sought pins the whole first line; whatever comes after it is free to
  // change.
  EXPECT_EQ(none.err.rfind("mov2dpx info: no movie given\n", 0), 0u) << none.err;
  // A good movie is given as well, so that the unknown option is the only reason to fail.
  const clitest::RunResult unknown = clitest::RunMov2dpx({"info", "--frobnicate", Fixture("r10k_24_tc")});
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_EQ(unknown.err.rfind("mov2dpx info: unknown option --frobnicate\n", 0), 0u) << unknown.err;
  const clitest::RunResult main = clitest::RunMov2dpx({"--help"});
  EXPECT_NE(main.out.find("mov2dpx info"), std::string::npos) << main.out;
  EXPECT_NE(main.out.find("mov2dpx add-timecode"), std::string::npos) << main.out;
}

}  // namespace
