/*
 * Collects the chunks of a movie's media, orders them by time, assigns their places in a new file
 * and copies their bytes there. GatherChunks resolves where each chunk lives, Interleave sorts the
 * list, and LayOut and WriteChunks both walk it in that order, so it must not change between them
 * or the recorded offsets miss the data. MovieAtomBefore handles a movie atom that precedes the
 * data, where the atom's size and the chunk offsets depend on each other.
 */
#include "platform/quicktime/storage/chunk_layout.h"

#include <algorithm>

#include "platform/quicktime/storage/data_files.h"
#include "platform/quicktime/storage/whole_file.h"

namespace qt::engine {
namespace {

__extension__ using i128 = __int128;

// The file holding the stored chunk's samples, checked to contain them.
Status locateChunk(const MovieRecord& movie, const MediaRecord& media, std::size_t c, ChunkSource* src) {
  const Chunk& ch = media.samples.chunks()[c];
  Status why;
  const DataRef* ref = media.dataRefFor(ch.descriptionIndex, &why);
  // A null reference with a good status is no failure: the samples are then looked for in the
  // movie's own file.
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
  // Subtracting from size, once offset is known to fit, avoids a sum that could wrap. In a
  // 1000-byte file, 200 bytes at 900 fail because only 100 remain.
  if (ch.offset > size || src->bytes > size - ch.offset)
    return Fail(Error::sampleOutsideFile, path,
                "chunk at " + std::to_string(ch.offset) + ", " + std::to_string(src->bytes) + " bytes");
  src->offset = ch.offset;
  return Ok();
}

}  // namespace

Status GatherChunks(const MovieRecord& movie, bool pendingOnly, std::vector<ChunkSource>* out) {
  for (MediaRecord* media : MediaOf(movie)) {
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
        // This points into the media's own buffer, so unsaved must not be resized or freed while
        // the list is in use.
        src.memory = media->unsaved.data() + chunks[c].offset;
        src.offset = chunks[c].offset;
      } else if (src.bytes > 0) {
        // A stored chunk of no bytes is listed without being located, so its data file need not be
        // reachable.
        if (Status s = locateChunk(movie, *media, c, &src); !s) return s;
      }
      out->push_back(src);
    }
  }
  return Ok();
}

void Interleave(std::vector<ChunkSource>& chunks) {
  std::unordered_map<const File*, std::size_t> fileRank;
  std::vector<std::size_t> rank(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const File* f = chunks[i].memory == nullptr ? chunks[i].file : nullptr;
    // Files rank by first appearance, which keeps the result independent of pointer values; chunks
    // in memory share the rank of the null file.
    rank[i] = fileRank.emplace(f, fileRank.size()).first->second;
  }
  std::vector<std::size_t> order(chunks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const ChunkSource& a = chunks[x];
    const ChunkSource& b = chunks[y];
    // Cross-multiplying compares seconds without rounding: 600 at scale 600 against 66150 at scale
    // 44100 gives 26460000 < 39690000, so 1 s sorts before 1.5 s. The products can exceed 64 bits.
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

std::uint64_t LayOut(const std::vector<ChunkSource>& chunks, std::uint64_t base, PlacementMap& map) {
  std::uint64_t at = base;
  for (const auto& c : chunks) {
    map.set(c.media, c.chunk, at);
    at += c.bytes;
  }
  return at - base;
}

Placement PlacementOf(const PlacementMap& map, const std::string& target, bool selfContained) {
  Placement p;
  p.chunkOffset = [&map](const MediaRecord& m, std::size_t c) { return map.get(m, c); };
  p.targetPath = target;
  p.selfContained = selfContained;
  return p;
}

std::vector<std::uint8_t> AtomHeaderBytes(OSType type, std::uint64_t payload) {
  ByteWriter w;
  WriteAtomHeader(w, type, payload);
  return w.take();
}

Status WriteChunks(ns::WholeFileWriter& out, const std::vector<ChunkSource>& chunks,
                   const SuppliedDataLocator& supplied) {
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
      // Chunks that touch in one file are copied in one go: 500 bytes at 1000 and 300 at 1500
      // become 800 bytes from 1000. A chunk in memory is written alone.
      if (first.memory != nullptr || chunks[j].offset != first.offset + run) break;
      run += chunks[j].bytes;
      ++j;
    }
    if (first.memory != nullptr) {
      if (Status s = Append(out, {first.memory, static_cast<std::size_t>(first.bytes)}); !s) return s;
    } else if (run > 0) {
      // An empty chunk may have no file, so the pointer is followed only when there are bytes to
      // copy.
      if (Status s = AppendCopy(out, *first.file, first.offset, run); !s) return s;
    }
    i = j;
  }
  return Ok();
}

Run LargestRun(const std::vector<ChunkSource>& chunks) {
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

std::uint64_t AlignmentPad(const Run& run, std::uint64_t payloadStart) {
  constexpr std::uint64_t kBlock = 64 * 1024;
  constexpr std::uint64_t kWorthIt = 16 * 1024 * 1024;
  if (run.bytes < kWorthIt) return 0;
  // Padding gives the run the same position within a 64 KiB block as in its source. A source of
  // 70000 (4464 into its block) and a target at 1000 give 3464, and 1000 + 3464 = 4464.
  const std::uint64_t pad = (run.source % kBlock + kBlock - (payloadStart + run.into) % kBlock) % kBlock;
  // A gap under 8 bytes cannot hold an atom header, so it grows by a block, which keeps the
  // alignment: 5 becomes 65541.
  return pad == 0 ? 0 : pad < 8 ? pad + kBlock : pad;
}

Status MovieAtomBefore(const MovieRecord& movie, const std::vector<ChunkSource>& chunks, std::uint64_t before,
                       std::uint64_t mdatHeader, const Run& run, const std::string& target, PlacementMap& map,
                       std::vector<std::uint8_t>* out, std::uint64_t* padOut) {
  for (const bool align : {true, false}) {
    std::uint64_t moovSize = 0;
    for (int round = 0; round < 8; ++round) {
      const std::uint64_t pad = align ? AlignmentPad(run, before + moovSize + mdatHeader) : 0;
      LayOut(chunks, before + moovSize + pad + mdatHeader, map);
      const MovieAtom moov = MovieToAtoms(movie, PlacementOf(map, target, true));
      const std::uint64_t size = AtomSize(moov);
      // The offsets inside moov were computed for moovSize, so they are right only if the atom
      // came out at that size; otherwise the new size is tried. Padding shifts with the size and
      // may keep it from settling, hence the second pass without it. On success map holds the
      // matching placement.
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

}  // namespace qt::engine
