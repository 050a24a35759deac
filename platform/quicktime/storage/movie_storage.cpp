#include "platform/quicktime/storage/movie_storage.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "platform/foundation/path.h"
#include "platform/foundation/temporary_name.h"
#include "platform/quicktime/atoms/top_level_atoms.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/storage/supplied_data.h"
#include "platform/quicktime/storage/whole_file.h"

namespace qt {

namespace engine {
namespace {

__extension__ using i128 = __int128;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr OSType kMdat = FOUR_CHAR_CODE("mdat");
constexpr OSType kMoov = FOUR_CHAR_CODE("moov");
constexpr OSType kFree = FOUR_CHAR_CODE("free");

std::vector<MediaRecord*> mediaOf(const MovieRecord& movie) {
  std::vector<MediaRecord*> out;
  for (const auto& t : movie.tracks)
    if (t->media) out.push_back(t->media.get());
  return out;
}

// Supplied samples are in no file a stored description could name, so such a movie is only ever
// written self-contained.
Status refuseSupplied(const MovieRecord& movie, const char* where) {
  for (MediaRecord* media : mediaOf(movie))
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::supplied)
        return Fail(Error::unsupported, where, "supplied samples are written only into a flattened movie");
  return Ok();
}

// Where the bytes of a chunk come from.
struct ChunkSource {
  MediaRecord* media = nullptr;
  std::size_t chunk = 0;
  std::uint64_t bytes = 0;
  const File* file = nullptr;            // stored samples
  std::uint64_t offset = 0;              // in file, or in the media's unsaved bytes
  const std::uint8_t* memory = nullptr;  // pending samples
  bool supplied = false;                 // bytes the caller locates while the movie is flattened
  std::int64_t time = 0;                 // media time of the chunk's first sample
  TimeScale scale = 1;
};

// The file holding the stored chunk's samples, checked to contain them.
Status locateChunk(const MovieRecord& movie, const MediaRecord& media, std::size_t c, ChunkSource* src) {
  const Chunk& ch = media.samples.chunks()[c];
  Status why;
  const DataRef* ref = media.dataRefFor(ch.descriptionIndex, &why);
  if (!why) return why;
  std::string path = movie.path;
  if (ref != nullptr) {
    if (ref->kind == DataRef::Kind::file)
      path = ref->path;
    else if (ref->kind == DataRef::Kind::unresolved)
      return Fail(Error::unresolvedDataRef, FourCCText(ref->stored.type));
    else if (ref->kind == DataRef::Kind::supplied) {
      src->supplied = true;  // the locator checks each piece against its own file
      src->offset = ch.offset;
      return Ok();
    }
  }
  std::uint64_t size = 0;
  if (Status s = movie.dataFile(path, &src->file, &size); !s) return s;
  if (ch.offset > size || src->bytes > size - ch.offset)
    return Fail(Error::sampleOutsideFile, path,
                "chunk at " + std::to_string(ch.offset) + ", " + std::to_string(src->bytes) + " bytes");
  src->offset = ch.offset;
  return Ok();
}

// Every chunk of the movie with its source; only the pending ones when `pendingOnly`.
Status gatherChunks(const MovieRecord& movie, bool pendingOnly, std::vector<ChunkSource>* out) {
  for (MediaRecord* media : mediaOf(movie)) {
    const auto& chunks = media->samples.chunks();
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      if (pendingOnly && !chunks[c].pending) continue;
      ChunkSource src;
      src.media = media;
      src.chunk = c;
      src.bytes = media->samples.chunkBytes(c);
      src.time =
          media->samples.sampleCount() > chunks[c].firstSample ? media->samples.timeOf(chunks[c].firstSample) : 0;
      src.scale = media->timeScale() > 0 ? media->timeScale() : 1;
      if (chunks[c].pending) {
        if (chunks[c].offset > media->unsaved.size() || src.bytes > media->unsaved.size() - chunks[c].offset)
          return Fail(Error::sampleOutsideFile, "unsaved samples");
        src.memory = media->unsaved.data() + chunks[c].offset;
        src.offset = chunks[c].offset;
      } else if (src.bytes > 0) {
        if (Status s = locateChunk(movie, *media, c, &src); !s) return s;
      }
      out->push_back(src);
    }
  }
  return Ok();
}

// Chunks in presentation order across the tracks, so a player reading the file front to back
// finds each track's data near the others'. Chunks starting at the same time keep the order they
// have in their file (then track order), so data stored in one piece is copied in one piece.
void interleave(std::vector<ChunkSource>& chunks) {
  std::unordered_map<const File*, std::size_t> fileRank;
  std::vector<std::size_t> rank(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const File* f = chunks[i].memory == nullptr ? chunks[i].file : nullptr;
    rank[i] = fileRank.emplace(f, fileRank.size()).first->second;
  }
  std::vector<std::size_t> order(chunks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const ChunkSource& a = chunks[x];
    const ChunkSource& b = chunks[y];
    const i128 ta = static_cast<i128>(a.time) * b.scale;
    const i128 tb = static_cast<i128>(b.time) * a.scale;
    if (ta != tb) return ta < tb;
    if (rank[x] != rank[y]) return rank[x] < rank[y];
    return a.file != nullptr && b.file != nullptr && a.memory == nullptr && b.memory == nullptr && a.offset < b.offset;
  });
  std::vector<ChunkSource> sorted;
  sorted.reserve(chunks.size());
  for (std::size_t i : order) sorted.push_back(chunks[i]);
  chunks = std::move(sorted);
}

// Offsets of chunks in the file being written, per media; the others keep their stored offsets.
class PlacementMap {
 public:
  void set(const MediaRecord* m, std::size_t chunk, std::uint64_t offset) {
    auto& v = map_[m];
    if (v.size() <= chunk) v.resize(m->samples.chunks().size(), kUnset);
    v[chunk] = offset;
  }
  std::uint64_t get(const MediaRecord& m, std::size_t chunk) const {
    auto it = map_.find(&m);
    if (it != map_.end() && chunk < it->second.size() && it->second[chunk] != kUnset) return it->second[chunk];
    return m.samples.chunks()[chunk].offset;
  }

 private:
  static constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();
  std::unordered_map<const MediaRecord*, std::vector<std::uint64_t>> map_;
};

// Lays the chunks out one after the other from `base`; returns the total.
std::uint64_t layOut(const std::vector<ChunkSource>& chunks, std::uint64_t base, PlacementMap& map) {
  std::uint64_t at = base;
  for (const auto& c : chunks) {
    map.set(c.media, c.chunk, at);
    at += c.bytes;
  }
  return at - base;
}

Placement placementOf(const PlacementMap& map, const std::string& target, bool selfContained) {
  Placement p;
  p.chunkOffset = [&map](const MediaRecord& m, std::size_t c) { return map.get(m, c); };
  p.targetPath = target;
  p.selfContained = selfContained;
  return p;
}

std::vector<std::uint8_t> atomHeader(OSType type, std::uint64_t payload) {
  ByteWriter w;
  WriteAtomHeader(w, type, payload);
  return w.take();
}

// Appends the chunks' bytes, merging neighbours in the same source into one copy.
Status writeChunks(ns::WholeFileWriter& out, const std::vector<ChunkSource>& chunks,
                   const SuppliedDataLocator& supplied = {}) {
  std::size_t i = 0;
  while (i < chunks.size()) {
    const ChunkSource& first = chunks[i];
    if (first.supplied) {
      if (Status s = CopySuppliedData(supplied, first.offset, first.bytes, out); !s) return s;
      ++i;
      continue;
    }
    std::uint64_t run = first.bytes;
    std::size_t j = i + 1;
    while (j < chunks.size() && chunks[j].file == first.file && chunks[j].memory == nullptr && !chunks[j].supplied) {
      if (first.memory != nullptr || chunks[j].offset != first.offset + run) break;
      run += chunks[j].bytes;
      ++j;
    }
    if (first.memory != nullptr) {
      if (Status s = Append(out, {first.memory, static_cast<std::size_t>(first.bytes)}); !s) return s;
    } else if (run > 0) {
      if (Status s = AppendCopy(out, *first.file, first.offset, run); !s) return s;
    }
    i = j;
  }
  return Ok();
}

// The largest run of bytes copied from one file in one piece: its size, where it starts in its
// source, and how far into the media data it lands.
struct Run {
  std::uint64_t bytes = 0;
  std::uint64_t source = 0;
  std::uint64_t into = 0;
};

Run largestRun(const std::vector<ChunkSource>& chunks) {
  Run best;
  std::uint64_t into = 0;
  std::size_t i = 0;
  while (i < chunks.size()) {
    const ChunkSource& first = chunks[i];
    std::uint64_t run = first.bytes;
    std::size_t j = i + 1;
    const bool fromFile = first.memory == nullptr && !first.supplied;
    while (fromFile && j < chunks.size() && chunks[j].file == first.file && chunks[j].memory == nullptr &&
           !chunks[j].supplied && chunks[j].offset == first.offset + run) {
      run += chunks[j].bytes;
      ++j;
    }
    if (fromFile && run > best.bytes) best = {run, first.offset, into};
    into += run;
    i = j;
  }
  return best;
}

// Room for a free atom before the mdat, so that a large run lands at the same place within a
// 64 KiB block as in its source. The kernel's copy moves the bytes in 64 KiB pieces and writes
// them whole only where both files agree on that place; measured here, a 2 GB copy took 40% longer
// without it. Small movies are not padded: the gain is nothing next to the room.
std::uint64_t alignmentPad(const Run& run, std::uint64_t payloadStart) {
  constexpr std::uint64_t kBlock = 64 * 1024;
  constexpr std::uint64_t kWorthIt = 16 * 1024 * 1024;
  if (run.bytes < kWorthIt) return 0;
  const std::uint64_t pad = (run.source % kBlock + kBlock - (payloadStart + run.into) % kBlock) % kBlock;
  return pad == 0 ? 0 : pad < 8 ? pad + kBlock : pad;
}

// The moov that fits in front of the data it describes: offsets depend on its size, and its size
// on the offsets (stco or co64), so it is laid out until its size no longer changes; the padding
// follows the size. Should that never settle, the layout goes without padding.
Status movieAtomBefore(const MovieRecord& movie, const std::vector<ChunkSource>& chunks, std::uint64_t before,
                       std::uint64_t mdatHeader, const Run& run, const std::string& target, PlacementMap& map,
                       std::vector<std::uint8_t>* out, std::uint64_t* padOut) {
  for (const bool align : {true, false}) {
    std::uint64_t moovSize = 0;
    for (int round = 0; round < 8; ++round) {
      const std::uint64_t pad = align ? alignmentPad(run, before + moovSize + mdatHeader) : 0;
      layOut(chunks, before + moovSize + pad + mdatHeader, map);
      const MovieAtom moov = MovieToAtoms(movie, placementOf(map, target, true));
      const std::uint64_t size = AtomSize(moov);
      if (size == moovSize) {
        *out = SerializeMovieAtom(moov);
        *padOut = pad;
        return Ok();
      }
      moovSize = size;
    }
  }
  return Fail(Error::valueOverflow, "moov", "size does not settle");
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameInode(const File& a, const File& b) {
  struct stat sa {
  }, sb{};
  if (::fstat(a.fd(), &sa) != 0 || ::fstat(b.fd(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The names under which the movie may hold `path` open for reading samples.
std::vector<std::string> namesOf(const MovieRecord& movie, const std::string& path) {
  std::vector<std::string> names = {path};
  const std::string canonical = CanonicalPath(path);
  names.push_back(canonical);
  if (!movie.path.empty() && CanonicalPath(movie.path) == canonical) names.push_back(movie.path);
  for (MediaRecord* media : mediaOf(movie))
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::file && CanonicalPath(ref.path) == canonical) names.push_back(ref.path);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// A movie reading its samples from a file since replaced under its name (flattened over it, say)
// would describe the old file's offsets as if they were the new file's.
Status checkDataFilesInPlace(const MovieRecord& movie) {
  std::vector<std::string> names;
  if (!movie.path.empty()) names.push_back(movie.path);
  for (MediaRecord* media : mediaOf(movie))
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::file) names.push_back(ref.path);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    const File* open = nullptr;
    File now;
    if (!movie.dataFile(name, &open, nullptr) || !File::open(name, File::Mode::read, &now)) continue;
    if (!sameInode(*open, now))
      return Fail(Error::badArgument, name, "the file was replaced since the movie read its samples from it");
  }
  return Ok();
}

// The file at `path` changed under the movie (grown in place, or new under that name): the movie
// reads it afresh from now on. Other files it has open stay as they are, even one since replaced
// on disk, whose samples the movie still reads through its open descriptor.
void reopenDataFile(const MovieRecord& movie, const std::string& path) {
  for (const std::string& name : namesOf(movie, path)) {
    File f;
    std::uint64_t size = 0;
    if (!File::open(name, File::Mode::read, &f) || !f.size(&size)) continue;  // a later read says why
    movie.keepDataFile(name, std::move(f), size);
  }
}

Status finish(ns::WholeFileWriter& written, OSType creator) {
  SetCreatorAttribute(written.fd(), creator);
  return Commit(written);
}

}  // namespace

void SetCreatorAttribute(int fd, OSType creator) {
  if (creator == 0 || fd < 0) return;
  const std::array<char, 4> code = {static_cast<char>(creator >> 24), static_cast<char>(creator >> 16),
                                    static_cast<char>(creator >> 8), static_cast<char>(creator)};
  // ENOTSUP (no user attributes here), EPERM, ENOSPC...: the movie is complete without it.
  (void)::fsetxattr(fd, kCreatorAttribute, code.data(), code.size(), 0);
}

OSType GetCreatorAttribute(const std::string& path) {
  std::array<unsigned char, 4> code{};
  if (::getxattr(path.c_str(), kCreatorAttribute, code.data(), code.size()) != 4) return 0;
  return (OSType{code[0]} << 24) | (OSType{code[1]} << 16) | (OSType{code[2]} << 8) | code[3];
}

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
  if (Status s = refuseSupplied(movie, "AddMovieToStorage"); !s) return s;
  // The description points at the samples where they are; renaming the new file over the file
  // they are in would leave it pointing at nothing.
  for (MediaRecord* media : mediaOf(movie)) {
    for (const DataRef& ref : media->dataRefs)
      if (ref.kind == DataRef::Kind::file && sameFile(ref.path, dh.path))
        return Fail(Error::badArgument, dh.path, "the movie's samples are in the file it would replace");
  }
  if (!movie.path.empty() && sameFile(movie.path, dh.path)) {
    for (MediaRecord* media : mediaOf(movie))
      if (media->dataRefs.empty() && media->samples.sampleCount() > 0)
        return Fail(Error::badArgument, dh.path, "the movie's samples are in the file it would replace");
  }

  if (Status s = checkDataFilesInPlace(movie); !s) return s;

  std::vector<ChunkSource> pending;
  if (Status s = gatherChunks(movie, true, &pending); !s) return s;
  PlacementMap map;
  if (!pending.empty()) {
    std::uint64_t total = 0;
    for (const auto& c : pending) total += c.bytes;
    const auto head = atomHeader(kMdat, total);
    layOut(pending, dh.added.size() + head.size(), map);
    if (Status s = Append(dh.added, head); !s) return s;
    if (Status s = writeChunks(dh.added, pending); !s) return s;
  }
  const auto moov = SerializeMovieAtom(MovieToAtoms(movie, placementOf(map, dh.path, false)));
  if (Status s = Append(dh.added, moov); !s) return s;
  dh.addedMovie = &movie;
  dh.moves.clear();
  for (const auto& c : pending) dh.moves.push_back({c.media, c.chunk, map.get(*c.media, c.chunk)});
  return Ok();
}

Status UpdateMovie(MovieRecord& movie, DataHandlerRecord& dh) {
  const char* where = "UpdateMovieInStorage";
  if (dh.finished || !dh.file.isOpen()) return Fail(Error::badArgument, where, "storage closed");
  if (!dh.canWrite) return Fail(Error::fileNotWritable, dh.path, "storage opened for reading");
  if (dh.created) return Fail(Error::badArgument, where, "new storage takes AddMovieToStorage");
  if (Status s = refuseSupplied(movie, where); !s) return s;
  // The stored samples are read from the file the movie came from, held open since. When another
  // file has taken its name meanwhile (a flatten onto it), their offsets name nothing in this one.
  if (!movie.path.empty() && sameFile(movie.path, dh.path)) {
    bool storedHere = false;
    for (MediaRecord* media : mediaOf(movie)) {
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

  if (Status s = checkDataFilesInPlace(movie); !s) return s;

  std::vector<ChunkSource> pending;
  if (Status s = gatherChunks(movie, true, &pending); !s) return s;
  std::uint64_t total = 0;
  for (const auto& c : pending) total += c.bytes;
  PlacementMap map;
  const std::uint64_t mdatAt = fileSize;
  const std::uint64_t mdatSize = pending.empty() ? 0 : HeaderSizeFor(total) + total;
  if (!pending.empty()) layOut(pending, mdatAt + HeaderSizeFor(total), map);
  const auto moov = SerializeMovieAtom(MovieToAtoms(movie, placementOf(map, dh.path, false)));
  const bool inPlace = haveMoov && (moov.size() == moovSize || moov.size() + 8 <= moovSize);
  const bool appends = !pending.empty() || !inPlace;

  if (appends && toEnd) {
    // Give the open-ended atom its real size so that what follows is not inside it.
    const std::uint64_t size = fileSize - toEndAt;
    if (size > kMax32) return Fail(Error::unsupported, where, "an atom of size 0 over 4 GiB ends the file");
    std::array<std::uint8_t, 4> b{};
    StoreBE32(b.data(), static_cast<std::uint32_t>(size));
    if (Status s = dh.file.writeAt(toEndAt, b.data(), b.size()); !s) return s;
  }
  if (!pending.empty()) {
    // New samples are all in memory; they go where layOut put them.
    const auto head = atomHeader(kMdat, total);
    if (Status s = dh.file.writeAt(mdatAt, head.data(), head.size()); !s) return s;
    for (const auto& c : pending)
      if (Status s = dh.file.writeAt(map.get(*c.media, c.chunk), c.memory, static_cast<std::size_t>(c.bytes)); !s)
        return s;
  }
  if (inPlace) {
    // The new samples are safely in the file before the movie atom that points at them.
    if (Status s = dh.file.sync(); !s) return s;
    if (Status s = dh.file.writeAt(moovAt, moov.data(), moov.size()); !s) return s;
    if (moov.size() < moovSize) {
      const auto gap = atomHeader(kFree, moovSize - moov.size() - 8);
      if (Status s = dh.file.writeAt(moovAt + moov.size(), gap.data(), gap.size()); !s) return s;
    }
  } else {
    if (Status s = dh.file.writeAt(mdatAt + mdatSize, moov.data(), moov.size()); !s) return s;
    if (Status s = dh.file.sync(); !s) return s;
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
  if (Status s = finish(dh.added, dh.creator); !s) return s;
  CommitStoredSamples(*dh.addedMovie, dh.moves, dh.path);
  return Ok();
}

Status FlattenMovie(const MovieRecord& movie, const std::string& path, bool moovFirst, bool deleteExisting,
                    OSType creator, const SuppliedDataLocator& supplied) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(Error::fileNotWritable, path, "a folder");
    if (!deleteExisting) return Fail(Error::badArgument, path, "the file exists");
  }
  // Every source is found before anything is written, so a movie whose samples cannot be read
  // leaves no file behind.
  std::vector<ChunkSource> chunks;
  if (Status s = gatherChunks(movie, false, &chunks); !s) return s;
  interleave(chunks);
  std::uint64_t total = 0;
  for (const auto& c : chunks) total += c.bytes;
  const std::uint64_t mdatHeader = HeaderSizeFor(total);

  ByteWriter ftyp;
  WriteAtom(ftyp, FileTypeAtom{});
  PlacementMap map;
  std::vector<std::uint8_t> moov;
  const Run run = largestRun(chunks);
  std::uint64_t pad = 0;
  if (moovFirst) {
    if (Status s = movieAtomBefore(movie, chunks, ftyp.size(), mdatHeader, run, path, map, &moov, &pad); !s) return s;
  } else {
    pad = alignmentPad(run, ftyp.size() + mdatHeader);
    layOut(chunks, ftyp.size() + pad + mdatHeader, map);
    moov = SerializeMovieAtom(MovieToAtoms(movie, placementOf(map, path, true)));
  }

  ns::WholeFileWriter out;
  if (Status s = OpenWholeFile(out, path); !s) return s;
  if (Status s = Append(out, ftyp.bytes()); !s) return s;
  if (moovFirst) {
    if (Status s = Append(out, moov); !s) return s;
  }
  if (pad > 0) {
    std::vector<std::uint8_t> gap = atomHeader(kFree, pad - 8);
    gap.resize(static_cast<std::size_t>(pad), 0);
    if (Status s = Append(out, gap); !s) return s;
  }
  if (Status s = Append(out, atomHeader(kMdat, total)); !s) return s;
  if (Status s = writeChunks(out, chunks, supplied); !s) return s;
  if (!moovFirst) {
    if (Status s = Append(out, moov); !s) return s;
  }
  return finish(out, creator);
}

std::vector<std::uint8_t> MovieAtomBytes(const MovieRecord& movie) {
  const PlacementMap map;
  return SerializeMovieAtom(MovieToAtoms(movie, placementOf(map, movie.path, false)));
}

void CommitStoredSamples(MovieRecord& movie, const std::vector<ChunkMove>& moves, const std::string& path) {
  for (const auto& m : moves) m.media->samples.relocateChunk(m.chunk, m.offset, false);
  for (MediaRecord* media : mediaOf(movie)) {
    for (DataRef& ref : media->dataRefs) {
      if (ref.kind == DataRef::Kind::movieFile) {
        ref.kind = DataRef::Kind::file;
        ref.path = CanonicalPath(path);
      }
    }
    bool stillPending = false;
    for (const auto& c : media->samples.chunks()) stillPending = stillPending || c.pending;
    if (!stillPending) std::vector<std::uint8_t>().swap(media->unsaved);
  }
  if (movie.path.empty()) movie.path = path;
  reopenDataFile(movie, path);
}

}  // namespace engine
}  // namespace qt
