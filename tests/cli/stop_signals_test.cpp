// mov2dpx as a process among others: stopped by Ctrl-C, by a scheduler's SIGTERM, by a closed
// terminal's SIGHUP, by a reader of its output that goes away, and fed by a producer that is slow
// or never closes its end. Each stop finishes the frame in hand, lists every whole file and leaves
// no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/movie_builder.h"
#include "tests/support/process_state.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::DpxPaths;
using clitest::RunMov2dpx;
using clitest::RunOptions;
using clitest::SplitLines;

namespace {

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_signals", name); }

// The names in a folder, other than the ones given.
std::vector<std::string> otherEntries(const fs::path& dir, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (std::find(known.begin(), known.end(), e.path().string()) == known.end()) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A FIFO at path.
void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

}  // namespace

// SIGINT, SIGTERM and SIGHUP each stop the conversion after the frame in hand; the files on disk
// are exactly those listed, each whole; no temporary is left and the next movie never starts.
TEST(StopSignals, EachStopSignalFinishesTheFrameInHandAndListsEveryWholeFile) {
  const struct {
    int signal;
    int exitStatus;
  } cases[] = {{SIGINT, 130}, {SIGHUP, 129}, {SIGTERM, 143}};
  // More paths than a page holds, each frame 1 MiB.
  const std::int16_t width = 512, height = 512;
  const int frames = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal);
    const fs::path dir = freshDir("stop_" + std::to_string(c.signal));
    const std::string movie = m2dtest::writeVideoMovie((dir / "big.mov").string(), frames, width, height);
    const std::string second = CopyFixture(dir, "r10k_12", "second.mov");
    // The reader stops reading a pipe of one page: the conversion is sure to be held in the middle
    // of the movie, waiting to print a path, when the signal comes (however busy the machine);
    // then everything it prints is read.
    RunOptions o;
    o.holdStdout = true;
    o.holdStdoutUntilSignal = true;
    o.stdoutPipeBytes = 4096;
    o.signalWhen = [&, sent = false](pid_t pid, const std::string&) mutable {
      if (sent || !m2dtest::BlockedInWrite(pid, STDOUT_FILENO)) return 0;
      sent = true;
      return c.signal;
    };
    // One writer, so that the frame in hand is one frame and the next movie cannot have started;
    // four writers are stopped in parallel_conversion_test.
    const auto r = RunMov2dpx({"-j", "1", movie, second}, o);
    ASSERT_EQ(r.signalsSent, std::vector<int>{c.signal});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(r.termSignal, 0) << "the process was killed instead of stopping";
    const auto printed = SplitLines(r.out);
    ASSERT_GE(printed.size(), 1u);
    EXPECT_LT(printed.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(printed, DpxPaths(dir.string(), "big", printed.size()));
    const std::uintmax_t frameFile = 2048u + std::uintmax_t{4} * width * height;
    for (const auto& p : printed) EXPECT_EQ(fs::file_size(p), frameFile) << p;
    EXPECT_EQ(otherEntries(dir, printed), (std::vector<std::string>{movie, second}));
    fs::remove_all(dir);
  }
}

// A signal ignored when the command starts (nohup's SIGHUP, a parent's trap '' INT) stays ignored:
// the conversion goes on and writes every frame.
TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
  for (const int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(testing::Message() << "signal " << sig);
    const fs::path dir = freshDir("ignored_" + std::to_string(sig));
    const int frames = 60;
    const std::string movie = m2dtest::writeVideoMovie((dir / "long.mov").string(), frames, 256, 256);
    RunOptions o;
    o.ignoredSignals = {sig};
    o.signalWhen = [&, sent = false](pid_t, const std::string& out) mutable {
      if (sent || out.find('\n') == std::string::npos) return 0;
      sent = true;
      return sig;
    };
    const auto r = RunMov2dpx({"-j", "1", movie}, o);
    ASSERT_EQ(r.signalsSent, std::vector<int>{sig});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SplitLines(r.out), DpxPaths(dir.string(), "long", frames));
    fs::remove_all(dir);
  }
}

// Once a stop has been asked, a second stop signal ends the process at once. The first one comes
// while the process waits to print (its reader has stopped reading and the pipe is full), so it
// cannot have ended yet; the second once the first has been taken and it waits to print again.
TEST(StopSignals, ASecondSignalEndsAtOnce) {
  const fs::path dir = freshDir("twice");
  // More paths than the pipe holds.
  const std::string movie = m2dtest::writeVideoMovie((dir / "many.mov").string(), 3000, 4, 4);
  RunOptions o;
  o.holdStdout = true;
  bool aliveAfterFirst = false;
  o.signalWhen = [&, sent = 0](pid_t pid, const std::string&) mutable {
    if (sent == 0 && m2dtest::BlockedInWrite(pid, STDOUT_FILENO)) return ++sent, SIGINT;
    if (sent == 1 && !m2dtest::SignalPending(pid, SIGINT) && m2dtest::BlockedInWrite(pid, STDOUT_FILENO)) {
      siginfo_t info{};
      aliveAfterFirst =
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
      return ++sent, SIGINT;
    }
    return 0;
  };
  const auto r = RunMov2dpx({movie}, o);
  EXPECT_EQ(r.signalsSent.size(), 2u) << "the first Ctrl-C ended the process";
  EXPECT_TRUE(aliveAfterFirst) << "the first Ctrl-C ended the process";
  EXPECT_EQ(r.termSignal, SIGINT) << "exit status " << r.exitStatus << "\n" << r.err;
}

// A path written into a FIFO that stays open is converted at once; Ctrl-C then ends the wait for
// more. A FIFO named as a movie is refused without waiting for a writer.
TEST(StopSignals, StandardInputFromAProducerThatStaysOpen) {
  const fs::path dir = freshDir("producer");
  const std::string movie = CopyFixture(dir, "r10k_12", "a.mov");
  RunOptions o;
  o.stdinText = movie + "\n";
  o.holdStdinOpen = true;
  o.signalWhen = [&, sent = false](pid_t, const std::string& out) mutable {
    if (sent || SplitLines(out).size() < 12) return 0;
    sent = true;
    return SIGINT;
  };
  const auto r = RunMov2dpx({"-"}, o);
  EXPECT_EQ(r.signalsSent, std::vector<int>{SIGINT});
  EXPECT_EQ(r.exitStatus, 130) << r.err;
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(SplitLines(r.out), DpxPaths(dir.string(), "a", 12));

  // A stop before any path has come, once the command waits for one (it catches the signal by
  // then): nothing is converted, and the command ends by itself.
  RunOptions idle;
  idle.stdinText = "";
  idle.holdStdinOpen = true;
  idle.signalWhen = [&, sent = false](pid_t pid, const std::string&) mutable {
    if (sent || !m2dtest::CatchesSignal(pid, SIGTERM)) return 0;
    sent = true;
    return SIGTERM;
  };
  const auto waiting = RunMov2dpx({"-0"}, idle);
  EXPECT_EQ(waiting.signalsSent, std::vector<int>{SIGTERM});
  EXPECT_EQ(waiting.exitStatus, 143) << waiting.err;
  EXPECT_EQ(waiting.termSignal, 0) << "killed by the signal instead of stopping";
  EXPECT_TRUE(waiting.out.empty()) << waiting.out;
}

TEST(StopSignals, FifosAndDevicesAreRefusedWithoutWaiting) {
  const fs::path dir = freshDir("fifo");
  makeFifo(dir / "x.mov");
  fs::create_directory(dir / "folder");
  makeFifo(dir / "folder" / "y.mov");
  const std::string fifo = (dir / "x.mov").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    std::string says;
  } cases[] = {
      {"convert", {fifo}, 1, fifo + ": failed: not a regular file (a FIFO)"},
      {"info", {"info", fifo}, 1, fifo + ": not a regular file (a FIFO)"},
      {"info of a device", {"info", "/dev/zero"}, 1, "/dev/zero: not a regular file (a character device)"},
      {"add-timecode", {"add-timecode", fifo, "--in-place"}, 1, fifo + ": not a regular file (a FIFO)"},
      // In a folder it is no movie: passed over, and the run has nothing to do.
      {"folder", {(dir / "folder").string()}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o;
    // A command that waits for the FIFO's other end is killed as soon as it is seen waiting.
    bool waitedForTheOtherEnd = false;
    o.signalWhen = [&](pid_t pid, const std::string&) {
      if (waitedForTheOtherEnd ||
          !(m2dtest::SleepsIn(pid, "wait_for_partner") || m2dtest::SleepsIn(pid, "fifo_open")))
        return 0;
      waitedForTheOtherEnd = true;
      return SIGKILL;
    };
    o.timeout = std::chrono::seconds(60);  // where the kernel does not tell the wait, a hang still fails
    const auto r = RunMov2dpx(c.args, o);
    EXPECT_FALSE(waitedForTheOtherEnd) << "it waited for the FIFO's other end";
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    if (!c.says.empty()) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// A reader that goes away (`| head -1`) stops the conversion after the frame in hand; standard
// output that cannot be written fails the command with the reason.
TEST(StopSignals, ClosedAndFullStandardOutput) {
  const fs::path dir = freshDir("closed_output");
  constexpr int kFrames = 1000;
  const std::string movie = m2dtest::writeVideoMovie((dir / "many.mov").string(), kFrames, 64, 64);
  const std::string quoted = m2dtest::ShellQuoted(clitest::Mov2dpxPath());
  const std::string status = (dir / "status").string();
  const std::string errors = (dir / "errors").string();
  const auto head =
      m2dtest::RunCommand("bash -c " + m2dtest::ShellQuoted(quoted + " -q " + movie + " 2> " + errors +
                                                            " | head -1; echo ${PIPESTATUS[0]} > " + status));
  EXPECT_EQ(head.out, dir.string() + "/many_00000.dpx\n");
  EXPECT_EQ(m2dtest::TrimEnd(m2dtest::ReadFileText(status)), "141");
  EXPECT_EQ(m2dtest::ReadFileText(errors), "") << "a reader that has gone is no error to report";
  std::size_t written = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    written += e.path().extension() == ".dpx" ? 1 : 0;
    EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary file was left: " << e.path();
  }
  EXPECT_GE(written, 1u);
  EXPECT_LT(written, kFrames / 4u) << "the conversion went on after its reader had gone";

  const std::string a = CopyFixture(dir, "r10k_12", "a.mov");
  for (const std::string& args : {"info " + a, "-q " + a, "add-timecode " + a + " --save " + dir.string() + "/b.mov"}) {
    SCOPED_TRACE(args);
    const auto full =
        m2dtest::RunCommand("bash -c " + m2dtest::ShellQuoted(quoted + " " + args + " 2>&1 > /dev/full; echo $?"));
    EXPECT_EQ(full.out.substr(full.out.rfind('\n', full.out.size() - 2) + 1), "1\n") << full.out;
    const auto said = full.out.find("No space left on device");
    EXPECT_NE(said, std::string::npos) << full.out;
    EXPECT_EQ(full.out.find("No space left on device", said + 1), std::string::npos) << "said twice: " << full.out;
  }
}

// Every subcommand whose reader has gone (`mov2dpx ... | true`) ends by itself with 141 and says
// nothing: the wait status is the command's own exit, not a death by SIGPIPE (which a shell's
// PIPESTATUS would show as 141 too).
TEST(StopSignals, EverySubcommandExitsWith141WhenItsReaderHasGone) {
  const fs::path dir = freshDir("reader_gone");
  const std::string movie = CopyFixture(dir, "r10k_12", "a.mov");
  const std::string frames = (dir / "frames").string();
  fs::create_directory(frames);
  ASSERT_EQ(clitest::RunMov2dpx({"-q", "-o", frames, movie}).exitStatus, 0);
  const std::string second = (dir / "second").string();
  fs::create_directory(second);
  const std::vector<std::vector<std::string>> commands = {
      {"-q", "-o", second, movie},
      {"info", movie},
      {"info", "--json", movie},
      {"verify", movie, frames},
      {"to-movie", frames, "-o", (dir / "back.mov").string()},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    clitest::RunOptions options;
    options.stdoutReaderGone = true;
    const clitest::RunResult r = clitest::RunMov2dpx(args, options);
    EXPECT_EQ(r.termSignal, 0) << "ended by signal " << r.termSignal;
    EXPECT_EQ(r.exitStatus, 141);
    EXPECT_EQ(r.err, "") << "a reader that has gone is no error to report";
  }
}
