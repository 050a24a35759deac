// An open file descriptor owned by one object and closed with it, and a read of a whole range of a
// file at an offset, which short reads and signals do not cut short.
#pragma once

#include <cstdint>

namespace ns {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }  // negative when the open failed

 private:
  int fd_;
};

// Reads exactly `size` bytes at `offset` into `to`; false otherwise, with errno set (ENODATA when
// the file ends first).
bool ReadFullyAt(int fd, std::uint64_t offset, std::uint8_t* to, std::uint64_t size);

}  // namespace ns
