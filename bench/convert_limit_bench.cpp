// The floor for a conversion: the same files written by a minimal loop that knows where every sample
// lies (a list of "offset size" lines, from ffprobe) and does only what has to be done per frame:
// one read of the sample, a 2048-byte header with its size and name, one gathered write of both
// straight under the file's name (no temporary file, no rename: nothing that makes the file appear
// whole only). No movie parsing, no logging, no progress.
//   convert_limit_bench [--writers N] [--rename | --unnamed] MOVIE SAMPLE_LIST OUT_DIR
// --writers N: N threads, writer i taking frames i, i + N, i + 2N... (the frames a pool of N has in
// hand at a time lie side by side in the same way); the limit for N writers. --rename: each file is
// written under a hidden name and renamed onto its own; --unnamed: each file is written as an
// unnamed file (O_TMPFILE) in the folder and linked under its name. These two give the cost of each
// way of making a file appear only whole, alone.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Samples = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

enum class Mode { direct, rename, unnamed };

void putBE32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

bool writeAll(int fd, iovec* iov, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) return false;
    while (count > 0 && static_cast<std::size_t>(n) >= iov->iov_len) {
      n -= static_cast<ssize_t>(iov->iov_len);
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + n;
      iov->iov_len -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

// Writer `first` of `step`: frames first, first + step, ...; false after a failure (said on stderr).
bool writeFrames(int movie, const Samples& samples, const std::string& outDir, Mode mode, std::size_t first,
                 std::size_t step) {
  unsigned char header[2048] = {};
  std::memcpy(header, "SDPX", 4);
  putBE32(header + 4, 2048);
  std::vector<unsigned char> sample;
  for (std::size_t k = first; k < samples.size(); k += step) {
    const auto [offset, size] = samples[k];
    sample.resize(size);
    if (::pread(movie, sample.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
      std::fprintf(stderr, "short read of sample %zu\n", k);
      return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "m_%05zu.dpx", k);
    putBE32(header + 16, static_cast<std::uint32_t>(size + 2048));
    std::memset(header + 36, 0, 100);
    std::memcpy(header + 36, name, std::strlen(name));
    const std::string path = outDir + "/" + name;
    const std::string tmp = mode == Mode::rename ? outDir + "/." + name + ".tmp" : path;
    const int fd = mode == Mode::unnamed ? ::open(outDir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                                         : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    iovec iov[2] = {{header, sizeof header}, {sample.data(), sample.size()}};
    bool ok = fd >= 0 && writeAll(fd, iov, 2);
    if (ok && mode == Mode::unnamed) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
      ok = ::linkat(AT_FDCWD, entry, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok && mode == Mode::rename) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
      std::perror(path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int writers = 1;
  Mode mode = Mode::direct;
  int a = 1;
  for (; a < argc && argv[a][0] == '-'; ++a) {
    if (std::strcmp(argv[a], "--rename") == 0) {
      mode = Mode::rename;
    } else if (std::strcmp(argv[a], "--unnamed") == 0) {
      mode = Mode::unnamed;
    } else if (std::strcmp(argv[a], "--writers") == 0 && a + 1 < argc) {
      writers = std::atoi(argv[++a]);
    } else {
      break;
    }
  }
  if (argc - a != 3 || writers < 1) {
    std::fprintf(stderr, "usage: %s [--writers N] [--rename | --unnamed] MOVIE SAMPLE_LIST OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string outDir = argv[a + 2];
  Samples samples;
  {
    std::ifstream list(argv[a + 1]);
    std::uint64_t offset = 0, size = 0;
    while (list >> offset >> size) samples.emplace_back(offset, size);
  }
  const int movie = ::open(argv[a], O_RDONLY | O_CLOEXEC);
  if (movie < 0) {
    std::perror(argv[a]);
    return 1;
  }
  std::atomic<bool> ok{true};
  if (writers == 1) {
    ok = writeFrames(movie, samples, outDir, mode, 0, 1);
  } else {
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
      threads.emplace_back([&, i] {
        if (!writeFrames(movie, samples, outDir, mode, static_cast<std::size_t>(i), static_cast<std::size_t>(writers)))
          ok = false;
      });
    }
    for (std::thread& t : threads) t.join();
  }
  ::close(movie);
  return ok ? 0 : 1;
}
