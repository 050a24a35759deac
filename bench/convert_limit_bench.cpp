// The floor for a conversion: the same files written by a minimal loop that knows where every sample
// lies (a list of "offset size" lines, from ffprobe) and does only what has to be done per frame:
// one read of the sample, a 2048-byte header with its size and name, one gathered write of both
// under a temporary name, a rename. No movie parsing, no logging, no progress.
//   convert_limit_bench MOVIE SAMPLE_LIST OUT_DIR
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MOVIE SAMPLE_LIST OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string outDir = argv[3];
  std::vector<std::pair<std::uint64_t, std::uint64_t>> samples;
  {
    std::ifstream list(argv[2]);
    std::uint64_t offset = 0, size = 0;
    while (list >> offset >> size) samples.emplace_back(offset, size);
  }
  const int movie = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (movie < 0) {
    std::perror(argv[1]);
    return 1;
  }
  unsigned char header[2048] = {};
  std::memcpy(header, "SDPX", 4);
  putBE32(header + 4, 2048);
  std::vector<unsigned char> sample;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const auto [offset, size] = samples[k];
    sample.resize(size);
    if (::pread(movie, sample.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
      std::fprintf(stderr, "short read of sample %zu\n", k);
      return 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "m_%05zu.dpx", k);
    putBE32(header + 16, static_cast<std::uint32_t>(size + 2048));
    std::memset(header + 36, 0, 100);
    std::memcpy(header + 36, name, std::strlen(name));
    const std::string path = outDir + "/" + name;
    const std::string tmp = outDir + "/." + name + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    iovec iov[2] = {{header, sizeof header}, {sample.data(), sample.size()}};
    if (fd < 0 || !writeAll(fd, iov, 2) || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  ::close(movie);
  return 0;
}
