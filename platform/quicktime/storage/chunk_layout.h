// Where the chunks of a movie being written come from and where they go: each chunk's source (a
// stored file, the media's unsaved bytes, or bytes the caller supplies), their order in a flattened
// file, their offsets in the file being written, and the copy of their bytes into it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/whole_file_writer.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/storage/supplied_data.h"

namespace qt::engine {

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

// Every chunk of the movie with its source; only the pending ones when `pendingOnly`.
Status GatherChunks(const MovieRecord& movie, bool pendingOnly, std::vector<ChunkSource>* out);

// Chunks in presentation order across the tracks, so a player reading the file front to back
// finds each track's data near the others'. Chunks starting at the same time keep the order they
// have in their file (then track order), so data stored in one piece is copied in one piece.
void Interleave(std::vector<ChunkSource>& chunks);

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
std::uint64_t LayOut(const std::vector<ChunkSource>& chunks, std::uint64_t base, PlacementMap& map);
// The placement a movie atom is made with: chunk offsets from the map, data references for `target`.
Placement PlacementOf(const PlacementMap& map, const std::string& target, bool selfContained);
// The header of an atom of `payload` bytes (8 bytes, or 16 with a 64-bit size).
std::vector<std::uint8_t> AtomHeaderBytes(OSType type, std::uint64_t payload);

// Appends the chunks' bytes, merging neighbours in the same source into one copy.
Status WriteChunks(ns::WholeFileWriter& out, const std::vector<ChunkSource>& chunks,
                   const SuppliedDataLocator& supplied = {});

// The largest run of bytes copied from one file in one piece: its size, where it starts in its
// source, and how far into the media data it lands.
struct Run {
  std::uint64_t bytes = 0;
  std::uint64_t source = 0;
  std::uint64_t into = 0;
};

Run LargestRun(const std::vector<ChunkSource>& chunks);

// Room for a free atom before the mdat, so that a large run lands at the same place within a
// 64 KiB block as in its source. The kernel's copy moves the bytes in 64 KiB pieces and writes
// them whole only where both files agree on that place; measured here, a 2 GB copy took 40% longer
// without it. Small movies are not padded: the gain is nothing next to the room.
std::uint64_t AlignmentPad(const Run& run, std::uint64_t payloadStart);

// The moov that fits in front of the data it describes: offsets depend on its size, and its size
// on the offsets (stco or co64), so it is laid out until its size no longer changes; the padding
// follows the size. Should that never settle, the layout goes without padding.
Status MovieAtomBefore(const MovieRecord& movie, const std::vector<ChunkSource>& chunks, std::uint64_t before,
                       std::uint64_t mdatHeader, const Run& run, const std::string& target, PlacementMap& map,
                       std::vector<std::uint8_t>* out, std::uint64_t* padOut);

}  // namespace qt::engine
