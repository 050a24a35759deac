// libFuzzer target: the input is a movie file. It is opened through the movie services and every
// track, description, extension, sample and timecode is walked; crashes, sanitizer reports, hangs,
// runaway allocations and sample locations outside their file count as findings. The file lives in
// an anonymous memory file, reached through its /proc path, so the engine reads it exactly as it
// reads any file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/movie_walk.h"

namespace {
int memoryFile() {
  static const int fd = memfd_create("movie", 0);
  return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memoryFile();
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return 0;
    done += static_cast<std::size_t>(n);
  }
  m2dwalk::WalkLimits limits;
  limits.samplesPerMedia = 2000;
  limits.movieSteps = 5000;
  limits.maxSampleBytes = 16L << 20;
  const m2dwalk::WalkResult r = m2dwalk::walkMovieFile("/proc/self/fd/" + std::to_string(fd), limits);
  // A location is promised to lie inside its file; one that does not is a finding like a crash.
  if (r.locationsPastFile > 0) __builtin_trap();
  return 0;
}
