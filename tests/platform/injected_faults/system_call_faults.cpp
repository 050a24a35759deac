/*
 * Puts its own pwritev, pwrite and close in front of the C library's and bends those calls for
 * descriptors in the armed folder. Each wrapper asks Targeted first and only then takes armedMutex
 * to read the fault; Targeted locks the same non-recursive mutex, so calling it with the lock held
 * would deadlock. There is one armed state for the whole process: a second Scope replaces the
 * first, and the end of either disarms both. The counters keep their values after a scope ends,
 * until the next one zeroes them.
 */
#include "tests/platform/injected_faults/system_call_faults.h"

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

namespace faults {
namespace {

std::mutex armedMutex;
Armed armed;
std::atomic<bool> active{false};
std::atomic<std::size_t> shortWrites{0};
std::atomic<int> failedCloses{0};

// Whether `fd` names a file in the armed folder.
bool Targeted(int fd) {
  // With no scope alive, calls leave here before the readlink and the lock.
  if (!active) return false;
  char link[64];
  char path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  // readlink writes no terminating zero, so the length comes from its result.
  const std::string name(path, static_cast<std::size_t>(n));
  const std::lock_guard<std::mutex> lock(armedMutex);
  // The slash keeps out siblings that share the prefix: for folder /tmp/a, /tmp/a/x matches,
  // /tmp/ab/x and /tmp/a itself do not. Files in deeper subfolders match too.
  return name.size() > armed.folder.size() && name.compare(0, armed.folder.size(), armed.folder) == 0 &&
         name[armed.folder.size()] == '/';
}

template <class F>
F Real(const char* name) {
  // RTLD_NEXT looks past this program's own definition; a plain lookup could find the wrapper
  // again and recurse.
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

Scope::Scope(Armed a) {
  const std::lock_guard<std::mutex> lock(armedMutex);
  armed = std::move(a);
  shortWrites = 0;
  failedCloses = 0;
  active = true;
}

Scope::~Scope() {
  active = false;
  const std::lock_guard<std::mutex> lock(armedMutex);
  armed = {};
}

std::size_t ShortWrites() { return shortWrites; }
int FailedCloses() { return failedCloses; }

}  // namespace faults

using faults::Targeted;

extern "C" ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  static const auto real = faults::Real<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev");
  std::size_t most = 0;
  if (Targeted(fd)) {
    const std::lock_guard<std::mutex> lock(faults::armedMutex);
    most = faults::armed.mostPerWrite;
  }
  if (most == 0) return real(fd, iov, count, offset);
  // The first pieces, cut at `most` bytes.
  std::vector<iovec> cut;
  std::size_t total = 0;
  for (int i = 0; i < count && total < most; ++i) {
    // With most at 4096, pieces of 2048, 1, 0 and 30000 bytes become 2048, 1, 0 and 2047.
    const std::size_t take = std::min(iov[i].iov_len, most - total);
    cut.push_back({iov[i].iov_base, take});
    total += take;
  }
  std::size_t asked = 0;
  for (int i = 0; i < count; ++i) asked += iov[i].iov_len;
  // A request that fits within the limit goes through whole and is not counted.
  if (total < asked) ++faults::shortWrites;
  return real(fd, cut.data(), static_cast<int>(cut.size()), offset);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  static const auto real = faults::Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  std::size_t most = 0;
  if (Targeted(fd)) {
    const std::lock_guard<std::mutex> lock(faults::armedMutex);
    most = faults::armed.mostPerWrite;
  }
  if (most != 0 && size > most) {
    ++faults::shortWrites;
    size = most;
  }
  return real(fd, bytes, size, offset);
}

extern "C" int close(int fd) {
  static const auto real = faults::Real<int (*)(int)>("close");
  bool fail = false;
  // Asked before the real close, since the /proc link is gone once the descriptor is released.
  if (Targeted(fd)) {
    const std::lock_guard<std::mutex> lock(faults::armedMutex);
    if (faults::armed.failCloses > 0) {
      --faults::armed.failCloses;
      fail = true;
    }
  }
  const int result = real(fd);
  if (!fail) return result;
  // As Linux does on EIO: the descriptor is released all the same.
  ++faults::failedCloses;
  // Set after the real close, which could otherwise overwrite it.
  errno = EIO;
  return -1;
}
