/*
 * Closes a descriptor when its owner goes away, and reads an exact range of a file by repeating
 * positioned reads until the range is full.
 */
#include "platform/foundation/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ns {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadFullyAt(int fd, std::uint64_t offset, std::uint8_t* to, std::uint64_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, to, static_cast<std::size_t>(size), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Zero means the end of the file, with bytes still wanted.
    if (got == 0) {
      errno = ENODATA;
      return false;
    }
    to += got;
    offset += static_cast<std::uint64_t>(got);
    size -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace ns
