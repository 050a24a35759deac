#include "cli/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace cli {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but globals; these are the process's one stop state.
std::atomic<int> g_first{0};
std::atomic<int> g_pipeWrite{-1};
std::array<struct sigaction, kStopSignals.size()> g_previous{};
// Which of them this process took over: not one ignored when it started (nohup, trap '' INT), which
// stays ignored, as it does for coreutils and ffmpeg.
std::array<bool, kStopSignals.size()> g_taken{};
struct sigaction g_previousPipe {};

void onStopSignal(int sig) {
  const int saved = errno;
  int none = 0;
  if (!g_first.compare_exchange_strong(none, sig)) {
    // The second one: end now, as the signal's default action would.
    signal(sig, SIG_DFL);
    raise(sig);
  } else {
    const int fd = g_pipeWrite.load();
    if (fd >= 0) {
      const char c = 's';
      [[maybe_unused]] const ssize_t n = write(fd, &c, 1);
    }
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
  g_first = 0;
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;  // without a pipe the signals keep their default actions
  g_pipeWrite = pipe_[1];
  thread_ = std::thread([this] { watch(); });
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;  // file reads and writes of the conversion carry on undisturbed
  installed_ = true;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    g_taken[i] = false;
    if (::sigaction(kStopSignals[i], nullptr, &g_previous[i]) != 0) {
      installed_ = false;
      continue;
    }
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    g_taken[i] = ::sigaction(kStopSignals[i], &sa, nullptr) == 0;
    installed_ = g_taken[i] && installed_;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    if (g_taken[i]) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_taken[i] = false;
  }
  if (thread_.joinable()) ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
  g_pipeWrite = -1;
  if (thread_.joinable()) {
    const char c = 'q';
    while (::write(pipe_[1], &c, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int& fd : pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int StopSignals::received() { return g_first.load(); }

int StopSignals::exitStatus() { return 128 + g_first.load(); }

void StopSignals::watch() {
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(pipe_[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 'q') return;
    if (onStop_) onStop_();
  }
}

}  // namespace cli
