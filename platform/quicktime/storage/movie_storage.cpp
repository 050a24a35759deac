#include "platform/quicktime/storage/movie_storage.h"

#include <sys/stat.h>

#include "platform/quicktime/storage/chunk_layout.h"
#include "platform/quicktime/storage/creator_attribute.h"
#include "platform/quicktime/storage/data_files.h"
#include "platform/quicktime/storage/whole_file.h"

namespace qt::engine {
namespace {
constexpr OSType kMdat = FOUR_CHAR_CODE("mdat");
}  // namespace

Status CreateStorage(const std::string& path, bool deleteExisting, OSType creator, DataHandlerRecord* dh) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(Error::fileNotWritable, path, "a folder");
    if (!deleteExisting) return Fail(Error::badArgument, path, "the file exists");
  }
  if (Status s = OpenWholeFile(dh->added, path); !s) return s;
  dh->path = path;
  dh->created = true;
  dh->canRead = dh->canWrite = true;
  dh->creator = creator;
  // Until a movie is added, the storage is a movie file with nothing in it but its type.
  ByteWriter w;
  WriteAtom(w, FileTypeAtom{});
  return Append(dh->added, w.bytes());
}

Status OpenStorage(const std::string& path, bool forWriting, DataHandlerRecord* dh) {
  File f;
  if (Status s = File::open(path, forWriting ? File::Mode::readWrite : File::Mode::read, &f); !s) return s;
  dh->path = path;
  dh->canRead = true;
  dh->canWrite = forWriting;
  dh->file = std::move(f);
  return Ok();
}

Status AddMovie(MovieRecord& movie, DataHandlerRecord& dh) {
  if (!dh.created || dh.finished) return Fail(Error::badArgument, "AddMovieToStorage", "not new storage");
  if (dh.addedMovie != nullptr) return Fail(Error::badArgument, "AddMovieToStorage", "a movie was added already");
  if (Status s = RefuseSupplied(movie, "AddMovieToStorage"); !s) return s;
  // The description points at the samples where they are; renaming the new file over the file
  // they are in would leave it pointing at nothing.
  for (MediaRecord* media : MediaOf(movie)) {
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::file && SameFile(ref.path, dh.path))
        return Fail(Error::badArgument, dh.path, "the movie's samples are in the file it would replace");
  }
  if (!movie.path.empty() && SameFile(movie.path, dh.path)) {
    for (MediaRecord* media : MediaOf(movie))
      if (media->dataRefs.empty() && media->samples.sampleCount() > 0)
        return Fail(Error::badArgument, dh.path, "the movie's samples are in the file it would replace");
  }

  if (Status s = CheckDataFilesInPlace(movie); !s) return s;

  std::vector<ChunkSource> pending;
  if (Status s = GatherChunks(movie, true, &pending); !s) return s;
  PlacementMap map;
  if (!pending.empty()) {
    std::uint64_t total = 0;
    for (const auto& c : pending) total += c.bytes;
    const auto head = AtomHeaderBytes(kMdat, total);
    LayOut(pending, dh.added.size() + head.size(), map);
    if (Status s = Append(dh.added, head); !s) return s;
    if (Status s = WriteChunks(dh.added, pending); !s) return s;
  }
  const auto moov = SerializeMovieAtom(MovieToAtoms(movie, PlacementOf(map, dh.path, false)));
  if (Status s = Append(dh.added, moov); !s) return s;
  dh.addedMovie = &movie;
  dh.moves.clear();
  for (const auto& c : pending) dh.moves.push_back({c.media, c.chunk, map.get(*c.media, c.chunk)});
  return Ok();
}

Status CloseStorage(DataHandlerRecord& dh) {
  if (dh.finished) return Ok();
  dh.finished = true;
  if (!dh.created) {
    dh.file.close();
    return Ok();
  }
  if (dh.addedMovie == nullptr) {
    // No movie made it into the file (none was added, or adding it failed): nothing replaces
    // what is at the storage's name.
    dh.added.abandon();
    return Ok();
  }
  if (Status s = CommitWithCreator(dh.added, dh.creator); !s) return s;
  CommitStoredSamples(*dh.addedMovie, dh.moves, dh.path);
  return Ok();
}

}  // namespace qt::engine
