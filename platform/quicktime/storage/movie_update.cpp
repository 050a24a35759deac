// The movie written back into its own file: nothing already in the file moves, new samples and
// (where the old one is too small) the new movie atom are appended, and the file is synced before
// each step that relies on what was written before it.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <limits>

#include "platform/quicktime/atoms/top_level_atoms.h"
#include "platform/quicktime/storage/chunk_layout.h"
#include "platform/quicktime/storage/data_files.h"
#include "platform/quicktime/storage/movie_storage.h"

namespace qt::engine {
namespace {
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr OSType kMdat = FOUR_CHAR_CODE("mdat");
constexpr OSType kMoov = FOUR_CHAR_CODE("moov");
constexpr OSType kFree = FOUR_CHAR_CODE("free");
}  // namespace

Status UpdateMovie(MovieRecord& movie, DataHandlerRecord& dh) {
  const char* where = "UpdateMovieInStorage";
  if (dh.finished || !dh.file.isOpen()) return Fail(Error::badArgument, where, "storage closed");
  if (!dh.canWrite) return Fail(Error::fileNotWritable, dh.path, "storage opened for reading");
  if (dh.created) return Fail(Error::badArgument, where, "new storage takes AddMovieToStorage");
  if (Status s = RefuseSupplied(movie, where); !s) return s;
  // The stored samples are read from the file the movie came from, held open since. When another
  // file has taken its name meanwhile (a flatten onto it), their offsets name nothing in this one.
  if (!movie.path.empty() && SameFile(movie.path, dh.path)) {
    bool storedHere = false;
    for (MediaRecord* media : MediaOf(movie)) {
      if (media->samples.sampleCount() == 0) continue;
      storedHere = storedHere || media->dataRefs.empty();
      for (const DataRef& ref : media->dataRefs) storedHere = storedHere || ref.kind == DataRef::Kind::movieFile;
    }
    const File* from = nullptr;
    struct stat a {
    }, b{};
    if (storedHere && movie.dataFile(movie.path, &from, nullptr) && ::fstat(from->fd(), &a) == 0 &&
        ::fstat(dh.file.fd(), &b) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino))
      return Fail(Error::badArgument, dh.path, "another file has replaced the one the movie's samples are in");
  }
  std::uint64_t fileSize = 0;
  if (Status s = dh.file.size(&fileSize); !s) return s;

  // The top-level atoms: where the movie atom is, and whether the last one runs to the end of the
  // file (size 0), which would swallow anything appended after it.
  std::uint64_t moovAt = 0, moovSize = 0;
  bool haveMoov = false;
  // Every movie atom after the first: stale copies (a fast-start file that kept its old one at the
  // end). Readers take the first, so a new movie atom appended at the end must leave none before it.
  std::vector<std::uint64_t> staleMoovs;
  std::uint64_t toEndAt = 0;
  bool toEnd = false;
  TopLevelAtomWalk walk(dh.file, fileSize);
  for (TopLevelAtom atom; walk.next(&atom);) {
    if (atom.header.type == kMoov && haveMoov) staleMoovs.push_back(atom.offset);
    if (atom.header.type == kMoov && !haveMoov) {
      haveMoov = true;
      moovAt = atom.offset;
      moovSize = atom.size();
    }
    if (atom.header.toEnd) {
      toEnd = true;
      toEndAt = atom.offset;
    }
  }
  if (!walk.status()) return walk.status();

  if (Status s = CheckDataFilesInPlace(movie); !s) return s;

  std::vector<ChunkSource> pending;
  if (Status s = GatherChunks(movie, true, &pending); !s) return s;
  std::uint64_t total = 0;
  for (const auto& c : pending) total += c.bytes;
  PlacementMap map;
  const std::uint64_t mdatAt = fileSize;
  const std::uint64_t mdatSize = pending.empty() ? 0 : HeaderSizeFor(total) + total;
  if (!pending.empty()) LayOut(pending, mdatAt + HeaderSizeFor(total), map);
  const auto moov = SerializeMovieAtom(MovieToAtoms(movie, PlacementOf(map, dh.path, false)));
  const bool inPlace = haveMoov && (moov.size() == moovSize || moov.size() + 8 <= moovSize);
  const bool appends = !pending.empty() || !inPlace;
  // Until the movie atom that needs them is whole, a failed step (a full disk) takes back what was
  // appended and the open-ended atom's size: the file is left as it was.
  auto undo = [&](Status failed) {
    if (::ftruncate(dh.file.fd(), static_cast<off_t>(fileSize)) == 0 && appends && toEnd) {
      const std::array<std::uint8_t, 4> openEnded{};
      (void)dh.file.writeAt(toEndAt, openEnded.data(), openEnded.size());
    }
    (void)dh.file.sync();
    return failed;
  };

  if (appends && toEnd) {
    // Give the open-ended atom its real size so that what follows is not inside it.
    const std::uint64_t size = fileSize - toEndAt;
    if (size > kMax32) return Fail(Error::unsupported, where, "an atom of size 0 over 4 GiB ends the file");
    std::array<std::uint8_t, 4> b{};
    StoreBE32(b.data(), static_cast<std::uint32_t>(size));
    if (Status s = dh.file.writeAt(toEndAt, b.data(), b.size()); !s) return undo(s);
  }
  if (!pending.empty()) {
    // New samples are all in memory; they go where layOut put them.
    const auto head = AtomHeaderBytes(kMdat, total);
    if (Status s = dh.file.writeAt(mdatAt, head.data(), head.size()); !s) return undo(s);
    for (const auto& c : pending)
      if (Status s = dh.file.writeAt(map.get(*c.media, c.chunk), c.memory, static_cast<std::size_t>(c.bytes)); !s)
        return undo(s);
  }
  if (inPlace) {
    // The new samples are safely in the file before the movie atom that points at them.
    if (Status s = dh.file.sync(); !s) return undo(s);
    if (Status s = dh.file.writeAt(moovAt, moov.data(), moov.size()); !s) return s;
    if (moov.size() < moovSize) {
      const auto gap = AtomHeaderBytes(kFree, moovSize - moov.size() - 8);
      if (Status s = dh.file.writeAt(moovAt + moov.size(), gap.data(), gap.size()); !s) return s;
    }
  } else {
    if (Status s = dh.file.writeAt(mdatAt + mdatSize, moov.data(), moov.size()); !s) return undo(s);
    if (Status s = dh.file.sync(); !s) return undo(s);
    if (haveMoov) staleMoovs.insert(staleMoovs.begin(), moovAt);
    // Only now, with the new movie atom whole, do the old ones stop being the movie.
    for (const std::uint64_t old : staleMoovs) {
      std::array<std::uint8_t, 4> type{};
      StoreBE32(type.data(), kFree);
      if (Status s = dh.file.writeAt(old + 4, type.data(), type.size()); !s) return s;
    }
  }
  if (Status s = dh.file.sync(); !s) return s;

  std::vector<ChunkMove> moves;
  for (const auto& c : pending) moves.push_back({c.media, c.chunk, map.get(*c.media, c.chunk)});
  CommitStoredSamples(movie, moves, dh.path);
  return Ok();
}

}  // namespace qt::engine
