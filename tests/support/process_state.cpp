#include "tests/support/process_state.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace m2dtest {
namespace {

// The text of a /proc file; empty once the process or thread has gone (its reads then fail with
// ESRCH, which a stream would throw).
std::string ReadProcText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The folders of the threads of `pid` (none once it has gone).
std::vector<std::string> ThreadFolders(pid_t pid) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
       it.increment(ec)) {
    out.push_back(it->path().string());
  }
  return out;
}

// The mask of a "Name:\thex" line of a status file; 0 when it has none.
std::uint64_t StatusMask(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  }
  return 0;
}

std::uint64_t Bit(int sig) { return std::uint64_t{1} << (sig - 1); }

}  // namespace

bool BlockedInWrite(pid_t pid, int fd) {
  for (const std::string& thread : ThreadFolders(pid)) {
    // "NR arg1 arg2 ...", the arguments in hex; "running" or "-1 ..." when it is in no call.
    std::istringstream call(ReadProcText(thread + "/syscall"));
    long number = -1;
    std::string first;
    if (!(call >> number >> first) || number != SYS_write) continue;
    if (std::stoull(first, nullptr, 16) == static_cast<unsigned long long>(fd)) return true;
  }
  return false;
}

bool HasFileOpenIn(pid_t pid, const std::string& folder) {
  std::error_code ec;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
    // An unnamed file reads as FOLDER/#INODE (deleted).
    const std::filesystem::path target = std::filesystem::read_symlink(it->path(), ec);
    if (!ec && target.string().rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

bool CatchesSignal(pid_t pid, int sig) {
  return (StatusMask(ReadProcText("/proc/" + std::to_string(pid) + "/status"), "SigCgt") & Bit(sig)) != 0;
}

bool SignalPending(pid_t pid, int sig) {
  if (StatusMask(ReadProcText("/proc/" + std::to_string(pid) + "/status"), "ShdPnd") & Bit(sig)) return true;
  for (const std::string& thread : ThreadFolders(pid)) {
    if (StatusMask(ReadProcText(thread + "/status"), "SigPnd") & Bit(sig)) return true;
  }
  return false;
}

bool SleepsIn(pid_t pid, const char* function) {
  for (const std::string& thread : ThreadFolders(pid)) {
    if (ReadProcText(thread + "/wchan").find(function) != std::string::npos) return true;
  }
  return false;
}

}  // namespace m2dtest
