/*
 * Writes each path straight to the descriptor under a mutex, so that lines from different threads
 * do not mix, and remembers the first failure. Later calls then return without writing.
 */
#include "cli/path_printer.h"

#include <unistd.h>

#include <cerrno>

#include "cli/terminal_text.h"

namespace cli {

PathPrinter::PathPrinter(int fd, char separator, std::function<void()> onFailure)
    : fd_(fd), separator_(separator), escape_(::isatty(fd) == 1), onFailure_(std::move(onFailure)) {}

void PathPrinter::fileIsWhole(const std::string& path) {
  // Copied under the lock but called after its release, so that the callback can ask failed()
  // without locking the mutex twice.
  std::function<void()> report;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    const std::string line = (escape_ ? TerminalSafe(path) : path) + separator_;
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        // A write that returns 0 sets no errno, so EIO is recorded.
        errno_ = n < 0 ? errno : EIO;
        report = onFailure_;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (report) report();
}

bool PathPrinter::failed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

int PathPrinter::failureErrno() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return errno_;
}

}  // namespace cli
