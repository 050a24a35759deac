// The samples of one media, indexed from the sample tables once: for every sample its data offset,
// size, decode time, duration, chunk and description. With a table of sizes (video) the per-sample
// offset and time are kept in arrays (constant-time lookups); with one size for all samples (sound
// stored as single audio frames, where counts run to millions) they are computed from the chunk and
// time runs in logarithmic time, so memory stays bounded by the file's own tables.
//
// Samples of codecs that reorder pictures (H.264, HEVC with B-frames) are shown at another time than
// they are decoded: their display time is the decode time plus the composition offset of ctts (or of
// a fragment's run). Edit lists and movie time speak of display times, and the display order (by
// display time, ties in decode order) is the order a decoder gives the pictures in. Without offsets
// the display times are the decode times and the display order is the samples' own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/quicktime/atoms/sample_table_atoms.h"

namespace qt::engine {

struct SampleTableAtom;

struct Chunk {
  std::uint64_t offset = 0;       // in the data file, or in the media's unsaved bytes when pending
  std::uint64_t firstSample = 0;  // 0-based
  std::uint32_t sampleCount = 0;
  std::uint32_t descriptionIndex = 1;  // 1-based
  bool pending = false;
};

struct SampleInfo {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::int64_t time = 0;
  std::uint32_t duration = 0;
  std::uint32_t descriptionIndex = 1;
  bool pending = false;
  bool sync = true;
};

class SampleTable {
 public:
  // Builds the index from a stbl; descriptionCount bounds the description indexes.
  static Status build(const SampleTableAtom& stbl, std::size_t descriptionCount, SampleTable* out);

  std::uint64_t sampleCount() const { return count_; }
  std::int64_t totalDuration() const { return total_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }

  // s is 0-based and must be < sampleCount().
  SampleInfo sample(std::uint64_t s) const;
  std::int64_t timeOf(std::uint64_t s) const;
  std::uint32_t durationOf(std::uint64_t s) const;
  std::uint32_t sizeOf(std::uint64_t s) const { return sizes_.empty() ? constantSize_ : sizes_[s]; }
  bool isSync(std::uint64_t s) const;
  // Bytes of a chunk's samples, which lie one after the other (constant time).
  std::uint64_t chunkBytes(std::size_t chunk) const;

  // Searches by decode time (logarithmic). None when no sample qualifies.
  std::optional<std::uint64_t> firstAtOrAfter(std::int64_t t) const;  // time(s) >= t
  std::optional<std::uint64_t> lastAtOrBefore(std::int64_t t) const;  // time(s) <= t
  // The sample decoded at t: the one whose [time, time + duration) holds t; a zero-duration
  // sample counts at its own time.
  std::optional<std::uint64_t> covering(std::int64_t t) const;

  // Display times. Positions k count the samples in display order, 0-based, < sampleCount().
  bool hasCompositionOffsets() const { return !offsetRuns_.empty(); }
  std::int64_t compositionOffsetOf(std::uint64_t s) const;
  std::int64_t displayTimeOf(std::uint64_t s) const { return timeOf(s) + compositionOffsetOf(s); }
  std::uint64_t sampleAtDisplay(std::uint64_t k) const { return order_.empty() ? k : order_[k]; }
  std::int64_t displayTimeAt(std::uint64_t k) const { return displayTimeOf(sampleAtDisplay(k)); }
  // Until the next sample in display order is shown; the last one for its own duration.
  std::int64_t displayDurationAt(std::uint64_t k) const;
  // When the last sample shown ends (0 without samples).
  std::int64_t displayEnd() const {
    return count_ == 0 ? 0 : displayTimeAt(count_ - 1) + displayDurationAt(count_ - 1);
  }
  // The same searches by display time, giving positions.
  std::optional<std::uint64_t> firstDisplayedAtOrAfter(std::int64_t t) const;
  std::optional<std::uint64_t> lastDisplayedAtOrBefore(std::int64_t t) const;
  std::optional<std::uint64_t> displayedCovering(std::int64_t t) const;

  // Appends one chunk of `count` samples of `size` bytes, each lasting `duration` (and shown when
  // it is decoded).
  void appendChunk(std::uint64_t offset, bool pending, std::uint32_t count, std::uint32_t size,
                   std::uint32_t duration, std::uint32_t descriptionIndex, bool sync);
  // Moves a chunk (after its bytes were stored somewhere else).
  void relocateChunk(std::size_t chunk, std::uint64_t offset, bool pending);
  void setChunkDescription(std::size_t chunk, std::uint32_t descriptionIndex);

  // Fills the tables of stbl (stsd and the others are the caller's); chunk offsets come from
  // `placement` (chunk index -> offset in the written file).
  void writeTables(SampleTableAtom& stbl, const std::function<std::uint64_t(std::size_t)>& placement) const;

 private:
  struct TimeRun {
    std::uint64_t firstSample;
    std::uint64_t count;
    std::uint32_t delta;
    std::int64_t firstTime;
  };
  struct OffsetRun {
    std::uint64_t firstSample;
    std::uint64_t count;
    std::int64_t offset;
  };
  std::size_t chunkIndexOf(std::uint64_t s) const;
  std::size_t runIndexOf(std::uint64_t s) const;
  void buildFastIndex();
  void appendTimes(std::uint64_t count, std::uint32_t delta);
  Status buildOffsets(const CompositionOffsetAtom& ctts);
  // Orders the samples by display time when their offsets shuffle them; leaves the order empty
  // (the samples' own) when they do not.
  void buildDisplayOrder();
  bool displayOrderIsDecodeOrder() const;
  template <class TimeAt>
  std::optional<std::uint64_t> firstAtOrAfterBy(TimeAt timeAt, std::int64_t t) const;
  template <class TimeAt>
  std::optional<std::uint64_t> lastAtOrBeforeBy(TimeAt timeAt, std::int64_t t) const;

  std::uint64_t count_ = 0;
  std::int64_t total_ = 0;
  std::vector<Chunk> chunks_;
  std::uint32_t constantSize_ = 0;
  std::vector<std::uint32_t> sizes_;  // empty with a constant size
  std::vector<TimeRun> runs_;
  bool allSync_ = true;
  std::vector<std::uint32_t> syncSamples_;  // 1-based, sorted, when !allSync_
  // Fast index, kept when sizes_ is a table: per-sample offset, time and chunk.
  bool fast_ = true;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::int64_t> times_;
  std::vector<std::uint32_t> chunkOf_;
  // Composition offsets (none without ctts), and the samples in display order when it is not
  // theirs.
  std::vector<OffsetRun> offsetRuns_;
  std::vector<std::uint32_t> order_;
};

}  // namespace qt::engine
