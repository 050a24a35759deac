/*
 * Keeps report text in memory until it grows large, then moves it to an unnamed temporary file,
 * and later copies the whole into the report. append collects, flush writes what is pending after
 * the bytes already in the file, and copyTo flushes the rest before it copies from a file. A
 * failure to make or write that file is kept as the problem, and the pending text is dropped.
 */
#include "report/report_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>

#include "platform/foundation/file_check.h"

namespace report {
namespace {

// A threshold for flushing, not a limit: 65,000 pending bytes plus 1,000 exceed 65,536, and all
// 66,000 are written.
constexpr std::size_t kPendingBytes = 64 * 1024;

// Where temporary files go: TMPDIR, else /tmp.
std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A new file nobody else can open: unnamed where the file system has them, else one whose name is
// removed at once.
int OpenUnnamed(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Just these errors are taken to mean that O_TMPFILE is not supported; another, such as a folder
  // that does not exist, goes to the caller with errno set.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = folder + "/.mov2dpx-report-XXXXXX";
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

}  // namespace

ReportSpool::~ReportSpool() {
  if (fd_ >= 0) ::close(fd_);
}

// Reads errno, so it must run before another call can change it.
void ReportSpool::failed(const char* what) {
  problem_ = std::string(what) + " in " + TemporaryFolder() + ": " + ns::SystemErrorText(errno);
  pending_.clear();
  pending_.shrink_to_fit();
}

void ReportSpool::append(std::string_view text) {
  if (!whole()) return;
  pending_ += text;
  size_ += text.size();
  if (pending_.size() >= kPendingBytes) flush();
}

bool ReportSpool::flush() {
  if (!whole()) return false;
  if (pending_.empty()) return true;
  if (fd_ < 0) {
    fd_ = OpenUnnamed(TemporaryFolder());
    if (fd_ < 0) {
      failed("cannot make a temporary file");
      return false;
    }
  }
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A short write goes on where it stopped: with 65,536 bytes in the file and 20,000 of the next
    // portion done, the next write starts at 85,536.
    const ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done,
                               static_cast<off_t>(written_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed("cannot write a temporary file");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  pending_.clear();
  return true;
}

bool ReportSpool::copyTo(ns::WholeFileWriter& out) {
  if (!whole()) {
    // Set for callers that report from errno; the real reason stays in problem_.
    errno = EIO;
    return false;
  }
  // What never grew past memory needs no file.
  if (fd_ < 0) {
    return pending_.empty() ||
           out.append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pending_.data()),
                                                    pending_.size()));
  }
  if (!flush()) {
    errno = EIO;
    return false;
  }
  return out.appendCopy(fd_, 0, written_);
}

std::string SpoolProblemOr(std::initializer_list<const ReportSpool*> spools, int error) {
  for (const ReportSpool* spool : spools) {
    if (!spool->whole()) return spool->problem();
  }
  return ns::SystemErrorText(error);
}

}  // namespace report
