// Standard input that never ends, or is no list of paths at all: an endless stream of paths keeps
// the command's memory flat (reading waits while a few paths wait, and nothing is kept per movie),
// and binary bytes without -0 are refused at once instead of being read for ever.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace {

// The peak resident memory (VmHWM, KiB) of `yes PATH | mov2dpx ...` after `seconds`, then the
// command is stopped; -1 when it could not be read.
long PeakAfter(const std::string& args, int seconds, std::string* out) {
  // The sanitizers' quarantine of freed memory would count as the command's own: it is kept small.
  const std::string script = "yes /nonexistent/clip.mov | ASAN_OPTIONS=${ASAN_OPTIONS:-}:quarantine_size_mb=8 " +
                             m2dtest::ShellQuoted(clitest::Mov2dpxPath()) + " " + args +
                             " 2>/dev/null & pid=$!; sleep " + std::to_string(seconds) +
                             "; grep VmHWM /proc/$pid/status; kill -TERM $pid; wait $pid; echo exit $?";
  const m2dtest::CommandResult r = m2dtest::RunCommand("bash -c " + m2dtest::ShellQuoted(script));
  *out = r.out;
  const auto at = r.out.find("VmHWM:");
  if (at == std::string::npos) return -1;
  return std::stol(r.out.substr(at + 6));
}

TEST(StandardInputBounds, AnEndlessStreamOfPathsKeepsMemoryFlat) {
  const auto dir = m2dtest::FreshDir("cli_stdin_bounds", "endless");
  std::string out;
  // Unbounded, the queue of paths grew by hundreds of megabytes a second.
  const long peakKiB = PeakAfter("-q -o " + m2dtest::ShellQuoted(dir.string()) + " -", 5, &out);
  ASSERT_GT(peakKiB, 0) << out;
  EXPECT_LT(peakKiB, 256 * 1024) << out;
  // Stopped by SIGTERM after failing movie after movie.
  EXPECT_NE(out.find("exit 143"), std::string::npos) << out;
}

TEST(StandardInputBounds, BinaryBytesWithoutNulSeparationAreRefusedAtOnce) {
  const auto dir = m2dtest::FreshDir("cli_stdin_bounds", "binary");
  const m2dtest::CommandResult r =
      m2dtest::RunCommand("cat /dev/zero | timeout 10 " + m2dtest::ShellQuoted(clitest::Mov2dpxPath()) + " -q -o " +
                          m2dtest::ShellQuoted(dir.string()) + " - 2>&1; echo exit $?");
  EXPECT_NE(r.out.find("standard input: binary data, not paths (NUL bytes without -0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exit 1\n"), std::string::npos) << r.out;
}

}  // namespace
