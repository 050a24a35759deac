// Opening, creating and disposing of movies, and the platform movie class over them.
#include <ctime>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/ns_movie.h"
#include "platform/quicktime/model/movie.h"

namespace qt {

void MovieDeleter::operator()(MovieRecord* m) const { delete m; }

OSErr NewMovieFromFilePath(const std::string& path, OwnedMovie* outMovie) {
  if (outMovie == nullptr) return detail::BadArgument("NewMovieFromFilePath", "no place for the movie");
  outMovie->reset();
  if (path.empty()) return detail::BadArgument("NewMovieFromFilePath", "empty path");
  // The file system would read the path only up to the NUL and open another file.
  if (path.find('\0') != std::string::npos) return detail::BadArgument("NewMovieFromFilePath", "a NUL in the path");
  std::unique_ptr<MovieRecord> movie;
  if (engine::Status s = engine::ReadMovieFile(path, &movie); !s) {
    s.where = path + ": " + s.where;
    return detail::SetMoviesError(s);
  }
  outMovie->reset(movie.release());
  return detail::SetMoviesError(noErr);
}

OwnedMovie NewMovie(long /*flags*/) {
  OwnedMovie movie(new MovieRecord);
  movie->mvhd.timeScale = 600;
  movie->mvhd.nextTrackID = 1;
  // Seconds since 1904, as the movie header keeps them.
  constexpr std::uint64_t k1904To1970 = 2082844800;
  const auto now = static_cast<std::uint64_t>(std::time(nullptr)) + k1904To1970;
  movie->mvhd.creationTime = now;
  movie->mvhd.modificationTime = now;
  detail::SetMoviesError(noErr);
  return movie;
}

void DisposeMovie(OwnedMovie movie) {
  movie.reset();
  detail::SetMoviesError(noErr);
}

NSMovie* NSMovie::initWithURL(const ns::NSURL& url, bool /*byReference*/) {
  if (!url.isFileURL()) {
    openStatus_ = detail::BadArgument("initWithURL", "not a file URL");
    return nullptr;
  }
  openStatus_ = NewMovieFromFilePath(url.path(), &movie_);
  return this;
}

}  // namespace qt
