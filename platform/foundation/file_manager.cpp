#include "platform/foundation/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <memory>

#include "platform/foundation/path.h"
#include "platform/foundation/temporary_name.h"

namespace ns {

NSFileManager& NSFileManager::defaultManager() {
  static NSFileManager manager;
  return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (isDirectory) *isDirectory = false;
    return false;
  }
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::optional<std::vector<std::string>> NSFileManager::directoryContentsAtPath(const std::string& path) const {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, const FileAttributes* attributes) const {
  const mode_t mode = attributes && attributes->posixPermissions ? *attributes->posixPermissions : 0777;
  return ::mkdir(path.c_str(), mode) == 0;
}

namespace {
bool writeAll(int fd, std::span<const std::span<const std::uint8_t>> contents) {
  // Gather up to IOV_MAX pieces per call and resume where a short write stopped.
  std::vector<iovec> iov;
  iov.reserve(contents.size());
  for (const auto& piece : contents) {
    if (!piece.empty()) iov.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
  }
  std::size_t first = 0;
  while (first < iov.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, &iov[first], count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    std::size_t left = static_cast<std::size_t>(n);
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
}  // namespace

bool NSFileManager::createFileAtPath(const std::string& path, std::span<const std::span<const std::uint8_t>> contents,
                                     const FileAttributes* attributes) const {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const mode_t mode = attributes && attributes->posixPermissions ? *attributes->posixPermissions : 0666;
  // open(O_EXCL) with the final mode lets the kernel apply the umask, as for any new file.
  TemporaryNamesBeside names(path);
  std::string tmpl;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmpl = names.next();
    fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = writeAll(fd, contents);
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    errno = savedErrno;
  }
  return ok;
}

}  // namespace ns
