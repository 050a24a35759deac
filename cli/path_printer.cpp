#include "cli/path_printer.h"

#include <cerrno>

namespace cli {

PathPrinter::PathPrinter(std::ostream& out, char separator, std::function<void()> onFailure)
    : out_(out), separator_(separator), onFailure_(std::move(onFailure)) {}

void PathPrinter::fileIsWhole(const std::string& path) {
  std::function<void()> report;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    errno = 0;
    out_ << path << separator_;
    out_.flush();
    if (out_) return;
    failed_ = true;
    errno_ = errno != 0 ? errno : EIO;
    report = onFailure_;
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
