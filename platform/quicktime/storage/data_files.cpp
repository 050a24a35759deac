/*
 * Works out which media and files a movie depends on, and keeps the files it holds open in step
 * with what is on disk. Identity is decided by device and inode, or by canonical path when names
 * are gathered, because one file can be reached under several spellings. Committing stored samples
 * moves the chunks first, then the references, and reopens the file last.
 */
#include "platform/quicktime/storage/data_files.h"

#include <sys/stat.h>

#include <algorithm>

namespace qt::engine {
namespace {

// The names under which the movie may hold `path` open for reading samples.
std::vector<std::string> namesOf(const MovieRecord& movie, const std::string& path) {
  // Open files are kept per spelling of the name, so each spelling the movie uses is collected;
  // one left out would not be refreshed.
  std::vector<std::string> names = {path};
  const std::string canonical = CanonicalPath(path);
  names.push_back(canonical);
  if (!movie.path.empty() && CanonicalPath(movie.path) == canonical) names.push_back(movie.path);
  for (MediaRecord* media : MediaOf(movie))
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::file && CanonicalPath(ref.path) == canonical) names.push_back(ref.path);
  // unique drops only neighbouring duplicates, hence the sort.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

std::vector<MediaRecord*> MediaOf(const MovieRecord& movie) {
  std::vector<MediaRecord*> out;
  for (const auto& t : movie.tracks)
    if (t->media) out.push_back(t->media.get());
  return out;
}

Status RefuseSupplied(const MovieRecord& movie, const char* where) {
  for (MediaRecord* media : MediaOf(movie))
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::supplied)
        return Fail(Error::unsupported, where, "supplied samples are written only into a flattened movie");
  return Ok();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // Two paths that cannot be examined are not the same file, even when the strings are equal.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameInode(const File& a, const File& b) {
  struct stat sa {
  }, sb{};
  if (::fstat(a.fd(), &sa) != 0 || ::fstat(b.fd(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status CheckDataFilesInPlace(const MovieRecord& movie) {
  std::vector<std::string> names;
  if (!movie.path.empty()) names.push_back(movie.path);
  for (MediaRecord* media : MediaOf(movie))
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::file) names.push_back(ref.path);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    const File* open = nullptr;
    File now;
    // A name that gives no open file on either side is passed over; only two open files with
    // different inodes fail the check.
    if (!movie.dataFile(name, &open, nullptr) || !File::open(name, File::Mode::read, &now)) continue;
    if (!SameInode(*open, now))
      return Fail(Error::badArgument, name, "the file was replaced since the movie read its samples from it");
  }
  return Ok();
}

void ReopenDataFile(const MovieRecord& movie, const std::string& path) {
  for (const std::string& name : namesOf(movie, path)) {
    File f;
    std::uint64_t size = 0;
    // On failure the entry the movie has under this name is left as it was.
    if (!File::open(name, File::Mode::read, &f) || !f.size(&size)) continue;  // a later read says why
    movie.keepDataFile(name, std::move(f), size);
  }
}

void CommitStoredSamples(MovieRecord& movie, const std::vector<ChunkMove>& moves, const std::string& path) {
  // The chunks are relocated before the scan for pending ones below, which decides whether the
  // unsaved bytes can go.
  for (const auto& m : moves) m.media->samples.relocateChunk(m.chunk, m.offset, false);
  for (MediaRecord* media : MediaOf(movie)) {
    for (DataRef& ref : media->dataRefs) {
      if (ref.kind == DataRef::Kind::movieFile) {
        ref.kind = DataRef::Kind::file;
        ref.path = CanonicalPath(path);
      }
    }
    bool stillPending = false;
    for (const auto& c : media->samples.chunks()) stillPending = stillPending || c.pending;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // One chunk still pending keeps the whole buffer, since its offset counts from the buffer's
    // start.
    if (!stillPending) std::vector<std::uint8_t>().swap(media->unsaved);
  }
  if (movie.path.empty()) movie.path = path;
  ReopenDataFile(movie, path);
}

}  // namespace qt::engine
