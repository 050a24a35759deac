/*
 * Wraps a POSIX descriptor that one File owns at a time: moves hand it over, and the destructor
 * closes it. Both ways of opening fill a local File and move it into the caller's as the last
 * step, so a failed open leaves the caller's object as it was. Reads and writes pass their own
 * offset and leave the descriptor's position alone.
 */
#include "platform/quicktime/io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qt::engine {

File::~File() { close(); }

// Leaves -1 behind, so the moved-from object's destructor does not close the descriptor now owned
// here.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the object's own descriptor.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  // Lets the destructor run after an explicit close without closing the same number again, which
  // another open may have been given since.
  fd_ = -1;
}

Status File::open(const std::string& path, Mode mode, File* out) {
  if (path.empty()) return Fail(Error::fileNotFound, "open");
  // Without O_NONBLOCK, opening a FIFO waits for a writer, perhaps for ever; nothing but a regular
  // file gets past the check below, and for those the flag changes nothing.
  const int flags = (mode == Mode::read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return FailFromErrno(errno, mode == Mode::read ? Error::readFailed : Error::writeFailed, path);
  struct stat st {};
  // fstat asks about the opened descriptor, not the path, so the file checked is the one that will
  // be used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(Error::fileNotReadable, path, "not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  File f;
  f.fd_ = fd;
  f.path_ = path;
  *out = std::move(f);
  return Ok();
}

Status File::createNew(const std::string& path, File* out) {
  if (path.empty()) return Fail(Error::fileNotFound, "create");
  // O_EXCL makes the existence test and the creation one step: an existing path, even a symbolic
  // link, fails and stays untouched.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FailFromErrno(errno, Error::writeFailed, path);
  File f;
  f.fd_ = fd;
  f.path_ = path;
  *out = std::move(f);
  return Ok();
}

Status File::size(std::uint64_t* out) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail(Error::readFailed, path_, "fstat");
  *out = static_cast<std::uint64_t>(st.st_size);
  return Ok();
}

Status File::readAt(std::uint64_t offset, void* buf, std::size_t n) const {
  auto* p = static_cast<std::uint8_t*>(buf);
  // pread may return fewer bytes than asked: of 4096 wanted and 1000 got, the next round asks for
  // 3096 at offset + 1000.
  while (n > 0) {
    const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno(errno, Error::readFailed, path_);
    }
    // Zero bytes means the end of the file; without this return the loop would never finish.
    if (got == 0) return Fail(Error::readFailed, path_, "unexpected end of file");
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return Ok();
}

Status File::writeAt(std::uint64_t offset, const void* buf, std::size_t n) const {
  const auto* p = static_cast<const std::uint8_t*>(buf);
  // An error midway leaves the bytes written so far in the file; nothing is rolled back.
  while (n > 0) {
    const ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno(errno, Error::writeFailed, path_);
    }
    p += put;
    n -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return Ok();
}

Status File::sync() const {
  if (::fsync(fd_) != 0) return FailFromErrno(errno, Error::writeFailed, path_, "fsync");
  return Ok();
}

}  // namespace qt::engine
