#include "platform/quicktime/api/movie_signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace qt {
namespace {

// The atoms a movie file starts with: the file type, the movie itself, its media data, padding and
// the old preview and wide atoms, and the pieces of a fragmented file.
constexpr std::array<const char*, 12> kLeadingTypes = {"ftyp", "moov", "mdat", "free", "skip", "wide",
                                                       "pnot", "uuid", "junk", "moof", "styp", "sidx"};

}  // namespace

bool StartsLikeMovie(std::span<const std::uint8_t> firstBytes) {
  if (firstBytes.size() < kMovieSignatureSize) return false;
  const std::uint32_t size = (std::uint32_t{firstBytes[0]} << 24) | (std::uint32_t{firstBytes[1]} << 16) |
                             (std::uint32_t{firstBytes[2]} << 8) | firstBytes[3];
  // 0: to the end of the file; 1: a 64-bit size follows; else at least the header itself.
  if (size != 0 && size != 1 && size < 8) return false;
  return std::any_of(kLeadingTypes.begin(), kLeadingTypes.end(),
                     [&](const char* type) { return std::memcmp(firstBytes.data() + 4, type, 4) == 0; });
}

bool FileStartsLikeMovie(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  std::array<std::uint8_t, kMovieSignatureSize> bytes{};
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  return got == static_cast<ssize_t>(bytes.size()) && StartsLikeMovie(bytes);
}

}  // namespace qt
