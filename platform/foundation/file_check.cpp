/*
 * Tests a path with stat and, for a regular file only, with a trial open that is closed at once;
 * the answer is the system's error text or a phrase naming the file's kind.
 */
#include "platform/foundation/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ns {

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : "error " + std::to_string(error);
}

std::optional<std::string> ReadableFileProblem(const std::string& path) {
  struct stat st {};
  if (path.empty()) return SystemErrorText(ENOENT);
  if (::stat(path.c_str(), &st) != 0) return SystemErrorText(errno);
  if (S_ISREG(st.st_mode)) {
    // Only an open shows whether this process may read the file. O_NONBLOCK keeps it from waiting
    // should the path have become a FIFO since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return SystemErrorText(errno);
    ::close(fd);
    return std::nullopt;
  }
  // A directory can be opened read-only, but reading it fails with this error.
  if (S_ISDIR(st.st_mode)) return SystemErrorText(EISDIR);
  const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "of an unknown kind";
  return std::string("not a regular file (") + kind + ")";
}

}  // namespace ns
