#include "cli/interrupt_watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace cli {
namespace {

// A signal handler can reach nothing but globals; these are the process's one SIGINT state.
std::atomic<int> g_interrupts{0};
std::atomic<int> g_pipeWrite{-1};
struct sigaction g_previous {};

void onSigint(int) {
  const int saved = errno;
  if (g_interrupts.fetch_add(1) >= 1) {
    // The second Ctrl-C: end now, as the default action would.
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
  } else {
    const int fd = g_pipeWrite.load();
    if (fd >= 0) {
      const char c = 'i';
      [[maybe_unused]] const ssize_t n = write(fd, &c, 1);
    }
  }
  errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
  g_interrupts = 0;
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;  // without a pipe Ctrl-C keeps its default action
  g_pipeWrite = pipe_[1];
  thread_ = std::thread([this] { watch(); });
  struct sigaction sa {};
  sa.sa_handler = onSigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // file reads and writes of the conversion carry on undisturbed
  installed_ = ::sigaction(SIGINT, &sa, &g_previous) == 0;
}

InterruptWatcher::~InterruptWatcher() {
  if (installed_) ::sigaction(SIGINT, &g_previous, nullptr);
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

bool InterruptWatcher::interrupted() { return g_interrupts.load() > 0; }

void InterruptWatcher::watch() {
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(pipe_[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 'q') return;
    if (onInterrupt_) onInterrupt_();
  }
}

}  // namespace cli
