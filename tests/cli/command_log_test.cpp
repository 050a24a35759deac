// Where the command's log goes and what a conversion asks of the system, watched with strace: the
// log reaches standard error by what each message reports (a failure, or with --verbose a note),
// the system log only with --syslog; each frame costs a read, a create, a write, a close and a
// rename, and the timecode sample is read once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 48;  // r10k_24_tc

struct TracedRun {
  int exitStatus = -1;
  std::vector<std::string> printed;   // standard output, one path a line
  std::vector<std::string> errLines;  // standard error
  std::map<std::string, int> calls;   // system call name -> how often the process made it
  std::vector<std::string> traceLines;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// mov2dpx run under strace in `dir` (LeakSanitizer cannot run under a tracer, so it is left out).
TracedRun RunTraced(const fs::path& dir, const std::vector<std::string>& args) {
  const fs::path trace = dir / "strace.txt";
  const fs::path err = dir / "stderr.txt";
  std::string command = "cd " + m2dtest::ShellQuoted(dir.string()) +
                        " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + m2dtest::ShellQuoted(trace.string()) +
                        " " + m2dtest::ShellQuoted(MOV2DPX_EXE);
  for (const std::string& a : args) command += " " + m2dtest::ShellQuoted(a);
  command += " </dev/null 2>" + m2dtest::ShellQuoted(err.string());
  const m2dtest::CommandResult r = m2dtest::RunCommand(command);
  TracedRun run;
  run.exitStatus = r.status;
  run.printed = Lines(r.out);
  std::ifstream errIn(err);
  run.errLines = Lines(std::string(std::istreambuf_iterator<char>(errIn), {}));
  std::ifstream traceIn(trace);
  for (std::string line; std::getline(traceIn, line);) {
    // "PID name(arguments) = result", the PID padded with blanks to a width; a call interrupted by
    // another thread's ends in a later "<... name resumed>" line, counted with its start.
    const auto name = line.find_first_not_of(' ', line.find(' '));
    if (name == std::string::npos || line.compare(name, 4, "<...") == 0) continue;
    const auto paren = line.find('(', name);
    if (paren == std::string::npos) continue;
    ++run.calls[line.substr(name, paren - name)];
    run.traceLines.push_back(line);
  }
  return run;
}

int Count(const TracedRun& run, const std::string& call) {
  const auto it = run.calls.find(call);
  return it == run.calls.end() ? 0 : it->second;
}

bool ReachedSystemLog(const TracedRun& run) {
  for (const std::string& line : run.traceLines) {
    if (line.find("connect(") != std::string::npos && line.find("/dev/log") != std::string::npos) return true;
  }
  return false;
}

// The movie sits in a folder named "terrors": a path that contains "error" is no failure.

fs::path MovieInTerrors(const fs::path& dir) {
  fs::create_directories(dir / "terrors");
  fs::create_directories(dir / "out");
  const fs::path movie = dir / "terrors" / "clip.mov";
  fs::copy_file(moviefacts::FixturePath("r10k_24_tc.mov"), movie, fs::copy_options::overwrite_existing);
  return movie;
}

TEST(CommandLog, ADefaultConversionKeepsToStandardErrorAndFiveCallsAFrame) {
  const fs::path dir = m2dtest::FreshDir("cli_log", "default");
  const fs::path movie = MovieInTerrors(dir);
  const TracedRun run = RunTraced(dir, {"-o", "out/", movie.string()});
  ASSERT_EQ(run.exitStatus, 0);
  ASSERT_FALSE(run.calls.empty()) << "strace gave no trace";
  ASSERT_EQ(run.printed.size(), static_cast<std::size_t>(kFrames));
  for (const std::string& path : run.printed) {
    EXPECT_EQ(path.find("//"), std::string::npos) << path;
    EXPECT_EQ(path.rfind("out/clip_", 0), 0u) << path;
  }
  for (const std::string& line : run.errLines) {
    EXPECT_EQ(line.find("Frame "), std::string::npos) << "a note shown without --verbose: " << line;
  }
  EXPECT_FALSE(ReachedSystemLog(run));
  EXPECT_EQ(Count(run, "socket"), 0);
  // Per frame: the sample read, the unnamed file made, written, linked under its name and closed
  // (where the file system has no unnamed files: a hidden name made, written, closed and renamed).
  // Opening the movie reads a few more times (atom headers, the movie atom, the timecode sample once).
  if (m2dtest::HasUnnamedFiles(dir)) {
    EXPECT_EQ(Count(run, "linkat"), kFrames);
    EXPECT_EQ(Count(run, "rename"), 0);
  } else {
    EXPECT_EQ(Count(run, "rename"), kFrames);
  }
  EXPECT_GE(Count(run, "pread64"), kFrames);
  EXPECT_LE(Count(run, "pread64"), kFrames + 12);
  EXPECT_EQ(Count(run, "pwritev") + Count(run, "writev"), kFrames);
}

TEST(CommandLog, SyslogSendsTheLogToTheSystemLogAsWell) {
  const fs::path dir = m2dtest::FreshDir("cli_log", "syslog");
  const fs::path movie = MovieInTerrors(dir);
  const TracedRun run = RunTraced(dir, {"--syslog", "-o", "out", movie.string()});
  ASSERT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.printed.size(), static_cast<std::size_t>(kFrames));
  EXPECT_TRUE(ReachedSystemLog(run)) << "no connection to /dev/log was tried";
  for (const std::string& line : run.errLines) EXPECT_EQ(line.find("Frame "), std::string::npos) << line;
}

// Subfolders join the output folder once too.
TEST(CommandLog, SubfoldersOfAnOutputFolderWithATrailingSlash) {
  const fs::path dir = m2dtest::FreshDir("cli_log", "subfolders");
  const fs::path movie = MovieInTerrors(dir);
  const m2dtest::CommandResult r =
      m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(dir.string()) + " && " + m2dtest::ShellQuoted(MOV2DPX_EXE) +
                          " -q -s -o out/ " + m2dtest::ShellQuoted(movie.string()) + " </dev/null");
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> printed = Lines(r.out);
  ASSERT_EQ(printed.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(printed.front(), "out/clip_/clip_00000.dpx");
  for (const std::string& path : printed) EXPECT_EQ(path.find("//"), std::string::npos) << path;
}

}  // namespace
