// Runs the built mov2dpx as a child process, the way a shell or a pipeline does: arguments, standard
// input, environment, standard error on a pipe or on a pseudo-terminal, and signals sent while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clitest {

inline std::string Mov2dpxPath() { return MOV2DPX_EXE; }

struct RunOptions {
  std::optional<std::string> stdinText;  // none: standard input is /dev/null (no terminal, no pipe)
  bool stderrOnTerminal = false;         // a pseudo-terminal of `columns` columns instead of a pipe
  int columns = 120;
  std::vector<std::pair<std::string, std::string>> env;  // added to the test's environment
  std::string workDir;                                   // empty: the test's current folder
  // Called about every millisecond while the child runs, with its process id and what it has
  // printed on standard output so far; a signal number it returns is sent to the child (0: none).
  std::function<int(pid_t, const std::string& outSoFar)> signalWhen;
  // Standard input stays open (no end of file) until the child has ended: a pipeline still writing.
  bool holdStdinOpen = false;
  // Standard output is not read while the child runs: once the pipe is full, its writes wait, as
  // they do for a reader that has stopped reading.
  bool holdStdout = false;
  // With holdStdout: reading starts again once signalWhen has sent a signal, so that what the child
  // prints after it can be read.
  bool holdStdoutUntilSignal = false;
  // When > 0, the standard output pipe holds about this many bytes (at least a page), so that a
  // reader that stops reading is felt after a few lines.
  int stdoutPipeBytes = 0;
  // Nobody reads standard output: its reader has gone before the child starts (`| true`), and the
  // child starts with SIGPIPE's default action, as a shell starts it.
  bool stdoutReaderGone = false;
  // Signals the child starts with ignored (SIG_IGN), as under nohup or a shell's trap '' INT.
  std::vector<int> ignoredSignals;
  // A child still running after this long is killed (SIGKILL), so that a hang fails the test.
  std::chrono::seconds timeout{120};
};

struct RunResult {
  int exitStatus = -1;  // exit status, or 128 + signal when killed by one
  int termSignal = 0;   // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
  std::vector<int> signalsSent;
};

inline RunResult RunMov2dpx(const std::vector<std::string>& args, const RunOptions& options = {}) {
  RunResult r;
  int outPipe[2], errPipe[2], inPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(inPipe) != 0) return r;
  if (options.stdoutPipeBytes > 0 && ::fcntl(outPipe[1], F_SETPIPE_SZ, options.stdoutPipeBytes) < 0) return r;
  int master = -1, parentSlave = -1;
  std::string slaveName;
  if (options.stderrOnTerminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
    slaveName = ::ptsname(master);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options.columns);
    ws.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &ws);
    // Held open by us until the child has ended, so that the terminal never reads as hung up
    // before the child has opened it.
    parentSlave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    if (parentSlave < 0) return r;
  } else if (::pipe(errPipe) != 0) {
    return r;
  }

  std::vector<std::string> argv = {Mov2dpxPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::setsid();  // its own session: a terminal of its own, and signals only from us
    if (options.stdinText) {
      ::dup2(inPipe[0], 0);
    } else {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    }
    ::dup2(outPipe[1], 1);
    if (options.stderrOnTerminal) {
      const int slave = ::open(slaveName.c_str(), O_RDWR);
      if (slave < 0) ::_exit(126);
      termios t{};
      if (::tcgetattr(slave, &t) == 0) {
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written, no \n -> \r\n
        ::tcsetattr(slave, TCSANOW, &t);
      }
      ::dup2(slave, 2);
    } else {
      ::dup2(errPipe[1], 2);
    }
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    if (options.stdoutReaderGone) ::signal(SIGPIPE, SIG_DFL);
    for (const int sig : options.ignoredSignals) ::signal(sig, SIG_IGN);
    for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
    if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }

  ::close(outPipe[1]);
  ::close(inPipe[0]);
  bool outOpen = true;
  if (options.stdoutReaderGone) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
    outOpen = false;
  }
  const int errRead = options.stderrOnTerminal ? master : errPipe[0];
  if (!options.stderrOnTerminal) ::close(errPipe[1]);
  std::string input = options.stdinText.value_or("");
  std::size_t written = 0;
  int inWrite = inPipe[1];
  if (!options.stdinText || (input.empty() && !options.holdStdinOpen)) {
    ::close(inWrite);
    inWrite = -1;
  } else {
    ::fcntl(inWrite, F_SETFL, O_NONBLOCK);
  }
  ::signal(SIGPIPE, SIG_IGN);

  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool killed = false;
  bool errOpen = true;
  bool exited = false;
  // Standard output ends when the child does; a terminal is drained after that.
  while (outOpen || (errOpen && !options.stderrOnTerminal)) {
    if (options.holdStdout && !exited) {
      siginfo_t info{};
      exited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    std::vector<pollfd> fds;
    const bool holding = options.holdStdout && !(options.holdStdoutUntilSignal && !r.signalsSent.empty());
    if (outOpen && (!holding || exited)) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errRead, POLLIN, 0});
    if (inWrite >= 0 && written < input.size()) fds.push_back({inWrite, POLLOUT, 0});
    const int n = ::poll(fds.data(), fds.size(), 1);
    if (n < 0 && errno != EINTR) break;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inWrite) {
        const ssize_t w = ::write(inWrite, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || (written == input.size() && !options.holdStdinOpen)) {
          ::close(inWrite);
          inWrite = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t got = ::read(p.fd, buf, sizeof buf);
      if (got > 0) {
        (p.fd == outPipe[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A pseudo-terminal reports EIO once the child's side is closed.
        (p.fd == outPipe[0] ? outOpen : errOpen) = false;
      }
    }
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (options.signalWhen && !exited) {
      if (const int sig = options.signalWhen(pid, r.out); sig != 0) {
        ::kill(pid, sig);
        r.signalsSent.push_back(sig);
      }
    }
  }
  if (inWrite >= 0) ::close(inWrite);
  if (outPipe[0] >= 0) ::close(outPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (options.stderrOnTerminal) {
    ::close(parentSlave);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[65536];
    ssize_t got = 0;
    while ((got = ::read(master, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(got));
  }
  ::close(errRead);
  r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  r.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return r;
}

// The lines of text separated by `separator`, the last one ended too.
inline std::vector<std::string> SplitLines(const std::string& text, char separator = '\n') {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find(separator, start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace clitest
