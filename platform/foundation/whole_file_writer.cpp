#include "platform/foundation/whole_file_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/foundation/path.h"
#include "platform/foundation/temporary_name.h"

namespace ns {
namespace {

// Keeps errno across clean-up calls that may change it.
class SavedErrno {
 public:
  SavedErrno() : value_(errno) {}
  ~SavedErrno() { errno = value_; }
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;

 private:
  int value_;
};

std::string folderOf(const std::string& path) {
  const std::string folder = StringByDeletingLastPathComponent(path);
  return folder.empty() ? "." : folder;
}

bool syncFolderOf(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  SavedErrno keep;
  ::close(fd);
  return ok;
}

bool writeAllAt(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
    at += static_cast<std::uint64_t>(put);
  }
  return true;
}

// Without privileges an unnamed file is linked by its entry in /proc/self/fd; where /proc is not
// mounted, the hidden names are used instead. Known once per process: it does not change.
bool canLinkUnnamed() {
  static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
  return mounted;
}

// Since Linux 6.10 the process that opened an unnamed file may link it by its descriptor alone
// (AT_EMPTY_PATH); older kernels allow that only with CAP_DAC_READ_SEARCH and say ENOENT. The entry
// in /proc/self/fd always works but costs a walk through /proc per file, a few percent of a small
// frame's time. ENOENT may also mean the target's folder is gone: the entry's link tells which, and
// a refusal is remembered (the kernel's rule does not change while the process runs).
bool linkUnnamed(int fd, const std::string& to) {
  static std::atomic<bool> byDescriptorRefused{false};
  const bool tryDescriptor = !byDescriptorRefused.load(std::memory_order_relaxed);
  if (tryDescriptor) {
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
  }
  char entry[32];
  std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, entry, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  if (tryDescriptor) byDescriptorRefused.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

WholeFileWriter::~WholeFileWriter() { abandon(); }

WholeFileWriter::WholeFileWriter(WholeFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      size_(std::exchange(other.size_, 0)),
      durability_(other.durability_),
      spoilt_(std::exchange(other.spoilt_, false)) {}

WholeFileWriter& WholeFileWriter::operator=(WholeFileWriter&& other) noexcept {
  if (this != &other) {
    // The file this writer was building is removed before its fields are overwritten, or its name
    // would be lost and the file left on disk.
    abandon();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    size_ = std::exchange(other.size_, 0);
    durability_ = other.durability_;
    spoilt_ = std::exchange(other.spoilt_, false);
  }
  return *this;
}

void WholeFileWriter::start(int fd, const std::string& path, std::string temporary, const WholeFileOptions& options) {
  fd_ = fd;
  path_ = path;
  temporary_ = std::move(temporary);
  size_ = 0;
  durability_ = options.durability;
  spoilt_ = false;
}

bool WholeFileWriter::open(const std::string& path, const WholeFileOptions& options) {
  abandon();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // The kernel applies the umask to the final mode, as for any new file.
  const mode_t mode = options.permissions ? *options.permissions : 0666;
  if (options.staging == Staging::unnamedWherePossible && canLinkUnnamed()) {
    const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      start(fd, path, {}, options);
      return true;
    }
    // These say that the file system (or the kernel) has no unnamed files; any other failure (no
    // folder, no right to write in it) is the same for a named file.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  TemporaryNamesBeside names(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = names.next();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      start(fd, path, std::move(name), options);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;  // errno EEXIST: every name tried was taken
}

// A failed append may have written some of its bytes already, so the contents no longer match what
// was asked.
bool WholeFileWriter::fail() {
  spoilt_ = true;
  return false;
}

bool WholeFileWriter::append(std::span<const std::span<const std::uint8_t>> pieces) {
  if (fd_ < 0 || spoilt_) {
    errno = EBADF;
    return false;
  }
  // Up to IOV_MAX pieces per call, resumed where a short write stopped.
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (const auto& piece : pieces)
    if (!piece.empty()) iov.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
  std::size_t first = 0;
  while (first < iov.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    const ssize_t n = ::pwritev(fd_, &iov[first], count, static_cast<off_t>(size_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    size_ += static_cast<std::uint64_t>(n);
    std::size_t left = static_cast<std::size_t>(n);
    // Pieces written whole are passed over, then the one cut short is trimmed. With pieces of 4, 6
    // and 5 bytes and n = 7, the first goes, left is 3, and the second continues at its byte 3
    // with 3 to write.
    while (first < iov.size() && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      ++first;
    }
    if (left > 0) {
      iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

bool WholeFileWriter::append(std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> one[] = {bytes};
  return append(std::span<const std::span<const std::uint8_t>>(one));
}

bool WholeFileWriter::appendCopy(int fromFd, std::uint64_t offset, std::uint64_t size) {
  if (fd_ < 0 || spoilt_) {
    errno = EBADF;
    return false;
  }
  // copy_file_range lets the kernel (or the file system, with reflinks) move the bytes; where it
  // cannot (other file systems, old kernels), big preads and pwrites come close.
  while (size > 0) {
    // Copies of the positions: the kernel advances these and leaves both files' own offsets alone.
    auto in = static_cast<loff_t>(offset);
    auto out = static_cast<loff_t>(size_);
    const std::size_t want = size > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(size);
    const ssize_t done = ::copy_file_range(fromFd, &in, fd_, &out, want, 0);
    if (done > 0) {
      offset += static_cast<std::uint64_t>(done);
      size_ += static_cast<std::uint64_t>(done);
      size -= static_cast<std::uint64_t>(done);
      continue;
    }
    if (done == 0) {
      errno = ENODATA;
      return fail();
    }
    if (errno == EINTR) continue;
    // A full disk or quota would stop the plain writes too, so there is no fallback.
    if (errno == ENOSPC || errno == EDQUOT) return fail();
    break;  // EXDEV, ENOSYS, EINVAL...: plain reads from here on
  }
  // offset, size_ and size already count what the kernel copied, so the loop below takes up where
  // it stopped. When nothing is left, the buffer is empty and the loop does not run.
  constexpr std::size_t kPiece = 8u << 20;
  std::vector<std::uint8_t> buf(size < kPiece ? static_cast<std::size_t>(size) : kPiece);
  while (size > 0) {
    const std::size_t want = size < buf.size() ? static_cast<std::size_t>(size) : buf.size();
    const ssize_t got = ::pread(fromFd, buf.data(), want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (got == 0) {
      errno = ENODATA;
      return fail();
    }
    const auto n = static_cast<std::size_t>(got);
    if (!writeAllAt(fd_, buf.data(), n, size_)) return fail();
    offset += n;
    size_ += n;
    size -= n;
  }
  return true;
}

bool WholeFileWriter::commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (spoilt_) {
    errno = EIO;
    abandon();
    return false;
  }
  const bool sync = durability_ == Durability::syncFileAndFolder;
  if (temporary_.empty()) {
    if (!commitUnnamed(sync)) return false;
  } else {
    if (sync && ::fsync(fd_) != 0) {
      abandon();
      return false;
    }
    if (!closeAndRename()) return false;
  }
  // The file is under its name now; a failing folder sync only means it may not survive a power loss.
  return !sync || syncFolderOf(path_);
}

bool WholeFileWriter::commitUnnamed(bool sync) {
  // Until it is linked the file has no name: closing it on any failure leaves nothing behind.
  if (sync && ::fsync(fd_) != 0) {
    abandon();
    return false;
  }
  if (linkUnnamed(fd_, path_)) {
    if (::close(std::exchange(fd_, -1)) == 0) return true;
    // No file had the name before the link: without it the folder is as it was.
    const SavedErrno keep;
    ::unlink(path_.c_str());
    return false;
  }
  if (errno != EEXIST) {
    abandon();
    return false;
  }
  // A file has the name already: the new one takes a hidden name and is renamed over it, so that
  // the name goes from the old file to the new one in one step.
  TemporaryNamesBeside names(path_);
  for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
    std::string name = names.next();
    if (linkUnnamed(fd_, name)) {
      temporary_ = std::move(name);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (temporary_.empty()) {
    abandon();
    return false;
  }
  return closeAndRename();
}

bool WholeFileWriter::closeAndRename() {
  const int fd = std::exchange(fd_, -1);
  const bool ok = ::close(fd) == 0 && ::rename(temporary_.c_str(), path_.c_str()) == 0;
  if (!ok) {
    const SavedErrno keep;
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
  return ok;
}

void WholeFileWriter::abandon() {
  SavedErrno keep;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  size_ = 0;
  spoilt_ = false;
}

bool WriteWholeFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                    const WholeFileOptions& options) {
  // A failing step ends the chain, and the destructor removes the temporary file with errno kept.
  WholeFileWriter writer;
  return writer.open(path, options) && writer.append(pieces) && writer.commit();
}

}  // namespace ns
