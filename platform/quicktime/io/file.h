// An open file descriptor (RAII) with positioned reads and writes, so that several readers can share
// one file without a shared position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/quicktime/core/error.h"

namespace qt::engine {

class File {
 public:
  enum class Mode { read, readWrite };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static Status open(const std::string& path, Mode mode, File* out);
  // Creates `path`, which must not exist yet, for reading and writing, with the permissions a new
  // file gets (0666 less the umask).
  static Status createNew(const std::string& path, File* out);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // The current size (fstat), or an error.
  Status size(std::uint64_t* out) const;
  // Reads exactly n bytes at offset (retrying short reads); a short file is readFailed.
  Status readAt(std::uint64_t offset, void* buf, std::size_t n) const;
  Status writeAt(std::uint64_t offset, const void* buf, std::size_t n) const;
  Status sync() const;
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace qt::engine
