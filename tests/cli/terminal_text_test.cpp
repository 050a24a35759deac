// Paths with control bytes (a name from standard input or a folder can carry an escape sequence):
// on a terminal they are shown escaped, into a pipe they go as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(TerminalText, ControlBytesOfPathsAreEscapedOnATerminalOnly) {
  const fs::path dir = m2dtest::FreshDir("cli_terminal_text", "escapes");
  const std::string red = "\x1b[31m";
  // A movie that converts and a file that is no movie, both with an escape sequence in the name.
  const std::string movie = clitest::CopyFixture(dir, "r10k_12", "clip" + red + ".mov");
  const std::string notMovie = (dir / ("notes" + red + ".mov")).string();
  std::ofstream(notMovie) << "not a movie\n";
  clitest::RunOptions o;
  o.stderrOnTerminal = true;
  const clitest::RunResult r = clitest::RunMov2dpx({"-o", dir.string(), movie, notMovie}, o);
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  // The paths on standard output (a pipe) as they are.
  const auto paths = clitest::SplitLines(r.out);
  ASSERT_EQ(paths.size(), 12u) << r.out;
  EXPECT_EQ(paths.front(), (dir / ("clip" + red + "_00000.dpx")).string());
  // On the terminal, no escape byte of a name reaches it; the name is there, escaped.
  EXPECT_NE(r.err.find("notes\\x1b[31m.mov"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("notes" + red), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("clip" + red), std::string::npos) << r.err;
}

}  // namespace
