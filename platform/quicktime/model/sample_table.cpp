/*
 * Turns the sample tables of a track into an index that answers where a sample lies, when it is
 * decoded or shown and which sample covers a time, and turns the index back into tables. Sizes,
 * time runs, chunks and composition offsets are checked first, so lookups can use plain binary
 * searches without checks of their own. Sample, chunk and display positions count from 0 here,
 * while chunk, description and sync numbers count from 1 as stored. With fast_ set, per-sample
 * arrays hold offsets, times and chunks; otherwise these are computed from runs and one constant
 * size. Appending and relocating must keep both forms in step.
 */
#include "platform/quicktime/model/sample_table.h"

#include <algorithm>
#include <limits>

#include "platform/quicktime/atoms/container_atoms.h"

namespace qt::engine {
namespace {
// Both bounds stay well below the signed 64-bit limit, so adding a 32-bit size or duration to a
// value at the bound cannot overflow.
constexpr std::uint64_t kMaxOffset = std::uint64_t{1} << 62;
constexpr std::int64_t kMaxTime = std::int64_t{1} << 62;
// Samples of one size need no entry each; put in display order they do. The bound is what a movie
// atom listing them could hold.
constexpr std::uint64_t kMaxReorderedSamples = std::uint64_t{1} << 26;
}  // namespace

// Everything is built in a local table that is moved to *out only on success, so a failure leaves
// the caller's table as it was.
Status SampleTable::build(const SampleTableAtom& stbl, std::size_t descriptionCount, SampleTable* out) {
  SampleTable t;
  if (stbl.stsz) {
    t.constantSize_ = stbl.stsz->constantSize;
    t.count_ = stbl.stsz->sampleCount;
    if (t.constantSize_ == 0) t.sizes_ = stbl.stsz->sizes;
  }
  // A constant size of 0 means the sizes differ and are listed one by one. Only then are
  // per-sample arrays built; a table with one size may declare billions of samples without costing
  // memory for each.
  t.fast_ = t.constantSize_ == 0;
  // Without one size for all, every sample needs its own: the index is built from them.
  if (t.fast_ && t.sizes_.size() != t.count_)
    return Fail(Error::sampleCountMismatch, "stsz",
                std::to_string(t.sizes_.size()) + " sizes of " + std::to_string(t.count_) + " samples");
  // A table without samples needs none of the other tables, so their absence is no error here.
  if (t.count_ == 0) {
    *out = std::move(t);
    return Ok();
  }
  if (!stbl.stts || !stbl.stsc || !stbl.chunkOffsets)
    return Fail(Error::missingAtom, "stbl", !stbl.stts ? "stts" : !stbl.stsc ? "stsc" : "stco");

  // Time runs: the counts must cover every sample; runs beyond the last sample are ignored.
  std::uint64_t covered = 0;
  std::int64_t time = 0;
  for (std::size_t i = 0; i < stbl.stts->entries.size() && covered < t.count_; ++i) {
    const auto& e = stbl.stts->entries[i];
    if (e.count == 0) continue;
    // The last run is cut to the samples that remain: with 100 samples and runs of 60 and 70, the
    // second counts 40. The total duration therefore covers real samples only.
    const std::uint64_t n = std::min<std::uint64_t>(e.count, t.count_ - covered);
    t.runs_.push_back({covered, n, e.delta, time});
    // n and delta are both below 2^32, so their product fits 64 unsigned bits but not 63.
    const std::uint64_t span = n * e.delta;
    // Tested against the room left before the cast and the addition, so time never passes kMaxTime
    // and the subtraction never goes negative.
    if (span > static_cast<std::uint64_t>(kMaxTime - time))
      return Fail(Error::valueOverflow, "stts", "total duration at entry " + std::to_string(i + 1));
    time += static_cast<std::int64_t>(span);
    covered += n;
  }
  if (covered < t.count_)
    return Fail(Error::sampleCountMismatch, "stts",
                std::to_string(covered) + " timed of " + std::to_string(t.count_) + " samples");
  t.total_ = time;

  // Chunks: each stsc entry runs up to the next entry's first chunk.
  const auto& offsets = stbl.chunkOffsets->offsets;
  const auto& runs = stbl.stsc->entries;
  if (runs.empty()) return Fail(Error::chunkTableMismatch, "stsc", "no entries");
  t.chunks_.reserve(offsets.size());
  std::uint64_t assigned = 0;
  // With five chunk offsets, 33 samples and entries starting at chunk 1 (10 samples each) and
  // chunk 4 (3 samples each), chunks 1 to 3 take 10 each and chunk 4 takes 3. Chunk 5 gets nothing
  // and is not kept.
  for (std::size_t i = 0; i < runs.size() && assigned < t.count_; ++i) {
    // A first entry naming chunk 0 is a known writer slip; it means chunk 1.
    const std::uint64_t first = (i == 0 && runs[i].firstChunk == 0) ? 1 : runs[i].firstChunk;
    // First chunks must rise strictly and lie within the offset table; that keeps offsets[c - 1]
    // below in range. Entries after the last assigned sample are not looked at.
    if (first == 0 || (i > 0 && first <= runs[i - 1].firstChunk) || first > offsets.size())
      return Fail(Error::badFirstChunk, "stsc", "entry " + std::to_string(i + 1));
    if (i == 0 && first != 1) return Fail(Error::badFirstChunk, "stsc", "first entry starts at " + std::to_string(first));
    const std::uint64_t end = i + 1 < runs.size() ? std::min<std::uint64_t>(runs[i + 1].firstChunk, offsets.size() + 1)
                                                  : offsets.size() + 1;
    const std::uint32_t desc = runs[i].descriptionIndex;
    for (std::uint64_t c = first; c < end && assigned < t.count_; ++c) {
      const std::uint64_t n = std::min<std::uint64_t>(runs[i].samplesPerChunk, t.count_ - assigned);
      // Chunks without samples are dropped, so an index into chunks_ can differ from the chunk
      // number in the file. It also gives each kept chunk its own firstSample, which the search in
      // chunkIndexOf relies on.
      if (n == 0) continue;
      if (desc == 0 || desc > descriptionCount)
        return Fail(Error::badDescriptionIndex, "stsc", std::to_string(desc) + " of " + std::to_string(descriptionCount));
      // This must hold before the chunk end check below, where kMaxOffset - c.offset would
      // otherwise wrap around.
      if (offsets[c - 1] > kMaxOffset) return Fail(Error::valueOverflow, "stco", "chunk offset");
      t.chunks_.push_back({offsets[c - 1], assigned, static_cast<std::uint32_t>(n), desc, false});
      assigned += n;
    }
  }
  if (assigned < t.count_)
    return Fail(Error::chunkTableMismatch, "stsc",
                std::to_string(assigned) + " of " + std::to_string(t.count_) + " samples in chunks");
  if (!t.fast_) {
    // Computed offsets: the last byte of every chunk must not overflow.
    for (const auto& c : t.chunks_)
      if (static_cast<std::uint64_t>(c.sampleCount) * t.constantSize_ > kMaxOffset - c.offset)
        return Fail(Error::valueOverflow, "stsz", "chunk end");
  }

  if (stbl.stss) {
    // From here on only listed samples are sync samples, so an stss without entries means that
    // none is. The list is sorted because isSync does a binary search in it.
    t.allSync_ = false;
    t.syncSamples_ = stbl.stss->sampleNumbers;
    std::sort(t.syncSamples_.begin(), t.syncSamples_.end());
  }
  // timeOf and chunkIndexOf read the per-sample arrays as soon as fast_ is set, so the arrays are
  // filled before anything looks a sample up.
  if (t.fast_) t.buildFastIndex();
  for (std::uint64_t i = 0; t.fast_ && i < t.count_; ++i)
    if (t.offsets_[i] > kMaxOffset) return Fail(Error::valueOverflow, "stsz", "sample offset");
  if (stbl.ctts)
    if (Status s = t.buildOffsets(*stbl.ctts); !s) return s;
  *out = std::move(t);
  return Ok();
}

// Stores the offsets as runs, joining neighbours with the same offset, and then works out the
// display order. It needs the time runs and, with fast_ set, the per-sample arrays to be complete.
Status SampleTable::buildOffsets(const CompositionOffsetAtom& ctts) {
  // Like the time runs: the counts must cover every sample; runs beyond the last are ignored.
  std::uint64_t covered = 0;
  // Both start at 0, so a table with offsets of one sign only leaves the other bound at 0 and
  // passes the range check below. Offsets of -100 and 3000000000 together are refused, though
  // either could be stored without the other.
  std::int64_t least = 0;
  std::int64_t greatest = 0;
  for (std::size_t i = 0; i < ctts.entries.size() && covered < count_; ++i) {
    const auto& e = ctts.entries[i];
    if (e.count == 0) continue;
    const std::uint64_t n = std::min<std::uint64_t>(e.count, count_ - covered);
    if (!offsetRuns_.empty() && offsetRuns_.back().offset == e.offset) {
      offsetRuns_.back().count += n;
    } else {
      offsetRuns_.push_back({covered, n, e.offset});
    }
    least = std::min(least, e.offset);
    greatest = std::max(greatest, e.offset);
    covered += n;
  }
  if (covered < count_)
    return Fail(Error::sampleCountMismatch, "ctts",
                std::to_string(covered) + " offset of " + std::to_string(count_) + " samples");
  // One table stores them again: unsigned (version 0) or signed 32-bit (version 1), not both.
  if (least < 0 && greatest > std::numeric_limits<std::int32_t>::max())
    return Fail(Error::valueOverflow, "ctts",
                "offsets " + std::to_string(least) + " and " + std::to_string(greatest) + " in one table");
  if (!fast_ && !displayOrderIsDecodeOrder() && count_ > kMaxReorderedSamples)
    return Fail(Error::unsupported, "ctts",
                "more than " + std::to_string(kMaxReorderedSamples) + " samples of one size shown out of order");
  buildDisplayOrder();
  return Ok();
}

bool SampleTable::displayOrderIsDecodeOrder() const {
  // Within a run of one offset display times rise with decode times; only where the offset changes
  // can a sample be shown before the one decoded ahead of it.
  for (std::size_t r = 1; r < offsetRuns_.size(); ++r) {
    // Comparing the two samples at each change of offset is enough. Equal display times count as
    // in order, which matches the stable sort in buildDisplayOrder.
    const std::uint64_t s = offsetRuns_[r].firstSample;
    if (displayTimeOf(s) < displayTimeOf(s - 1)) return false;
  }
  return true;
}

// order_ gives the sample at each display position. It stays empty when display order equals
// decode order, which spares the memory. Samples decoded as 0, 1, 2 and shown at times 0, 30, 20
// give the order 0, 2, 1.
void SampleTable::buildDisplayOrder() {
  order_.clear();
  if (displayOrderIsDecodeOrder()) return;
  // Display times are worked out once per sample, so the sort does not repeat the lookup at every
  // comparison.
  std::vector<std::int64_t> shown(count_);
  order_.resize(count_);
  for (std::uint64_t s = 0; s < count_; ++s) {
    shown[s] = displayTimeOf(s);
    order_[s] = static_cast<std::uint32_t>(s);
  }
  // The stable sort keeps samples with the same display time in decode order.
  std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return shown[a] < shown[b]; });
}

std::int64_t SampleTable::compositionOffsetOf(std::uint64_t s) const {
  if (offsetRuns_.empty()) return 0;
  // Finds the first run starting after s and steps back one. The first run starts at sample 0, so
  // there is always one to step back to.
  auto it = std::upper_bound(offsetRuns_.begin(), offsetRuns_.end(), s,
                             [](std::uint64_t v, const OffsetRun& r) { return v < r.firstSample; });
  return (it - 1)->offset;
}

// In display order a sample lasts until the next one is shown, whatever its decode duration. The
// last has no successor and falls back to its decode duration.
std::int64_t SampleTable::displayDurationAt(std::uint64_t k) const {
  if (k + 1 < count_) return displayTimeAt(k + 1) - displayTimeAt(k);
  return durationOf(sampleAtDisplay(k));
}

void SampleTable::buildFastIndex() {
  offsets_.resize(count_);
  times_.resize(count_);
  chunkOf_.resize(count_);
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    // Samples lie back to back within a chunk, so each offset is the one before plus that sample's
    // size.
    std::uint64_t off = chunks_[c].offset;
    for (std::uint64_t s = chunks_[c].firstSample; s < chunks_[c].firstSample + chunks_[c].sampleCount; ++s) {
      offsets_[s] = off;
      chunkOf_[s] = static_cast<std::uint32_t>(c);
      off += sizes_[s];
    }
  }
  for (const auto& r : runs_)
    for (std::uint64_t i = 0; i < r.count; ++i)
      times_[r.firstSample + i] = r.firstTime + static_cast<std::int64_t>(i) * r.delta;
}

std::size_t SampleTable::chunkIndexOf(std::uint64_t s) const {
  if (fast_) return chunkOf_[s];
  // Chunks are kept in order of firstSample, the first at 0, so the chunk before the first one
  // starting later holds s. The caller must pass s below count_.
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), s,
                             [](std::uint64_t v, const Chunk& c) { return v < c.firstSample; });
  return static_cast<std::size_t>(it - chunks_.begin()) - 1;
}

std::size_t SampleTable::runIndexOf(std::uint64_t s) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), s,
                             [](std::uint64_t v, const TimeRun& r) { return v < r.firstSample; });
  return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

std::int64_t SampleTable::timeOf(std::uint64_t s) const {
  if (fast_) return times_[s];
  const TimeRun& r = runs_[runIndexOf(s)];
  return r.firstTime + static_cast<std::int64_t>(s - r.firstSample) * r.delta;
}

std::uint32_t SampleTable::durationOf(std::uint64_t s) const { return runs_[runIndexOf(s)].delta; }

bool SampleTable::isSync(std::uint64_t s) const {
  if (allSync_) return true;
  // Sync numbers count from 1, hence s + 1.
  return std::binary_search(syncSamples_.begin(), syncSamples_.end(), static_cast<std::uint32_t>(s + 1));
}

std::uint64_t SampleTable::chunkBytes(std::size_t chunk) const {
  const Chunk& c = chunks_[chunk];
  if (c.sampleCount == 0) return 0;
  if (!fast_) return static_cast<std::uint64_t>(c.sampleCount) * constantSize_;
  // The end of the last sample less the start of the first: sizes 100, 50 and 30 from offset 1000
  // give 1150 + 30 - 1000 = 180.
  const std::uint64_t last = c.firstSample + c.sampleCount - 1;
  return offsets_[last] + sizes_[last] - offsets_[c.firstSample];
}

SampleInfo SampleTable::sample(std::uint64_t s) const {
  SampleInfo info;
  const Chunk& c = chunks_[chunkIndexOf(s)];
  info.size = sizeOf(s);
  // With one size the offset is computed: in a chunk at 4000 whose first sample is 20, sample 23
  // of size 512 lies at 4000 + 3 * 512 = 5536.
  info.offset = fast_ ? offsets_[s] : c.offset + (s - c.firstSample) * constantSize_;
  info.time = timeOf(s);
  info.duration = durationOf(s);
  info.descriptionIndex = c.descriptionIndex;
  info.pending = c.pending;
  info.sync = isSync(s);
  return info;
}

// Binary search for the lowest index whose time is at least t, or none if all are earlier. timeAt
// must never fall as the index rises: decode times meet this by sample number, display times only
// by display position.
template <class TimeAt>
std::optional<std::uint64_t> SampleTable::firstAtOrAfterBy(TimeAt timeAt, std::int64_t t) const {
  std::uint64_t lo = 0, hi = count_;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (timeAt(mid) >= t)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (lo >= count_) return std::nullopt;
  return lo;
}

template <class TimeAt>
std::optional<std::uint64_t> SampleTable::lastAtOrBeforeBy(TimeAt timeAt, std::int64_t t) const {
  // Searches for the first index past t and returns the one before it, so among equal times the
  // last is found.
  std::uint64_t lo = 0, hi = count_;  // first with time > t
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (timeAt(mid) > t)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (lo == 0) return std::nullopt;
  return lo - 1;
}

std::optional<std::uint64_t> SampleTable::firstAtOrAfter(std::int64_t t) const {
  return firstAtOrAfterBy([this](std::uint64_t s) { return timeOf(s); }, t);
}

std::optional<std::uint64_t> SampleTable::lastAtOrBefore(std::int64_t t) const {
  return lastAtOrBeforeBy([this](std::uint64_t s) { return timeOf(s); }, t);
}

// A sample covers its start but not its end. With durations 10, 0, 10 the starts are 0, 10, 10,
// and time 10 gives the third sample, the one that lasts. Time 20 is past the end and gives none.
std::optional<std::uint64_t> SampleTable::covering(std::int64_t t) const {
  auto s = lastAtOrBefore(t);
  if (!s) return std::nullopt;
  const std::int64_t start = timeOf(*s);
  const std::uint32_t d = durationOf(*s);
  if (d > 0) {
    if (t < start + d) return s;
    return std::nullopt;
  }
  if (start == t) return firstAtOrAfter(t);  // the first of the instantaneous samples at t
  return std::nullopt;
}

std::optional<std::uint64_t> SampleTable::firstDisplayedAtOrAfter(std::int64_t t) const {
  return firstAtOrAfterBy([this](std::uint64_t k) { return displayTimeAt(k); }, t);
}

std::optional<std::uint64_t> SampleTable::lastDisplayedAtOrBefore(std::int64_t t) const {
  return lastAtOrBeforeBy([this](std::uint64_t k) { return displayTimeAt(k); }, t);
}

// Works like covering, but takes and returns display positions, not sample numbers. Each position
// but the last runs to the next display time, so only times before the first or past the last
// sample find nothing.
std::optional<std::uint64_t> SampleTable::displayedCovering(std::int64_t t) const {
  auto k = lastDisplayedAtOrBefore(t);
  if (!k) return std::nullopt;
  const std::int64_t start = displayTimeAt(*k);
  const std::int64_t d = displayDurationAt(*k);
  if (d > 0) {
    if (t < start + d) return k;
    return std::nullopt;
  }
  if (start == t) return firstDisplayedAtOrAfter(t);
  return std::nullopt;
}

// Must run before count_ grows, because a new run takes count_ as its first sample and total_ as
// its start time.
void SampleTable::appendTimes(std::uint64_t count, std::uint32_t delta) {
  if (!runs_.empty() && runs_.back().delta == delta) {
    runs_.back().count += count;
  } else {
    runs_.push_back({count_, count, delta, total_});
  }
  total_ += static_cast<std::int64_t>(count) * delta;
}

// Adds one chunk of samples that share size, duration, description and sync state, placed after
// all existing samples in decode order.
void SampleTable::appendChunk(std::uint64_t offset, bool pending, std::uint32_t count, std::uint32_t size,
                              std::uint32_t duration, std::uint32_t descriptionIndex, bool sync) {
  if (count == 0) return;
  if (!fast_ && size != constantSize_) {
    // A different size ends the constant-size form: the sizes become a table.
    sizes_.assign(count_, constantSize_);
    fast_ = true;
    // Run before the new chunk is added, so the index covers exactly the samples already there.
    // Three samples of 100 followed by two of 40 end up as sizes 100, 100, 100, 40, 40.
    buildFastIndex();
  }
  // An empty table starts out with per-sample sizes, even if the first size equals a constant size
  // it was read with.
  if (count_ == 0 && sizes_.empty() && chunks_.empty()) {
    fast_ = true;
  }
  const std::uint32_t chunkIndex = static_cast<std::uint32_t>(chunks_.size());
  chunks_.push_back({offset, count_, count, descriptionIndex, pending});
  if (!allSync_ || !sync) {
    // The first non-sync sample ends the state where no list is needed: all earlier samples are
    // listed as sync, and the new ones are left out.
    if (allSync_) {
      allSync_ = false;
      syncSamples_.clear();
      for (std::uint64_t s = 0; s < count_; ++s) syncSamples_.push_back(static_cast<std::uint32_t>(s + 1));
    }
    if (sync)
      for (std::uint32_t i = 0; i < count; ++i) syncSamples_.push_back(static_cast<std::uint32_t>(count_ + i + 1));
  }
  const std::uint64_t first = count_;
  const std::int64_t firstTime = total_;
  appendTimes(count, duration);
  count_ += count;
  if (fast_) {
    for (std::uint32_t i = 0; i < count; ++i) {
      sizes_.push_back(size);
      offsets_.push_back(offset + static_cast<std::uint64_t>(i) * size);
      times_.push_back(firstTime + static_cast<std::int64_t>(i) * duration);
      chunkOf_.push_back(chunkIndex);
    }
  }
  // Once a table has composition offsets, its runs must cover every sample, so the new ones get
  // offset 0.
  if (!offsetRuns_.empty()) {
    if (offsetRuns_.back().offset == 0) {
      offsetRuns_.back().count += count;
    } else {
      offsetRuns_.push_back({first, count, 0});
    }
    // A new sample can be shown before an older one with a large offset, so the whole order is
    // worked out again.
    buildDisplayOrder();
  }
}

void SampleTable::relocateChunk(std::size_t chunk, std::uint64_t offset, bool pending) {
  Chunk& c = chunks_[chunk];
  c.offset = offset;
  c.pending = pending;
  // Only the per-sample offsets need moving; with one constant size, sample() starts from the
  // chunk's offset.
  if (fast_) {
    std::uint64_t off = offset;
    for (std::uint64_t s = c.firstSample; s < c.firstSample + c.sampleCount; ++s) {
      offsets_[s] = off;
      off += sizes_[s];
    }
  }
}

// The whole chunk changes, since sample() takes the description index, counted from 1, from the
// chunk.
void SampleTable::setChunkDescription(std::size_t chunk, std::uint32_t descriptionIndex) {
  chunks_[chunk].descriptionIndex = descriptionIndex;
}

// Writes the index back as tables; placement gives the offset to store for each index into
// chunks_. Optional tables that are not needed are reset, so stale ones in stbl do not survive.
void SampleTable::writeTables(SampleTableAtom& stbl, const std::function<std::uint64_t(std::size_t)>& placement) const {
  TimeToSampleAtom stts;
  for (const auto& r : runs_) {
    // Runs are kept in 64-bit counts; the table stores 32-bit ones.
    std::uint64_t left = r.count;
    while (left > 0) {
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, std::numeric_limits<std::uint32_t>::max()));
      // Joins neighbouring runs of one duration, but only while the sum still fits the 32-bit
      // count.
      if (!stts.entries.empty() && stts.entries.back().delta == r.delta &&
          stts.entries.back().count <= std::numeric_limits<std::uint32_t>::max() - n)
        stts.entries.back().count += n;
      else
        stts.entries.push_back({n, r.delta});
      left -= n;
    }
  }
  stbl.stts = std::move(stts);

  if (offsetRuns_.empty()) {
    stbl.ctts.reset();
  } else {
    CompositionOffsetAtom ctts;
    for (const auto& r : offsetRuns_) {
      if (r.offset < 0) ctts.full.version = 1;  // build saw to it that every offset then fits 32 signed bits
      for (std::uint64_t left = r.count; left > 0;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, std::numeric_limits<std::uint32_t>::max()));
        ctts.entries.push_back({n, r.offset});
        left -= n;
      }
    }
    stbl.ctts = std::move(ctts);
  }

  SampleSizeAtom stsz;
  stsz.sampleCount = static_cast<std::uint32_t>(count_);
  // An empty sizes_ means one size for all, or no samples at all, in which case 0 is written.
  if (sizes_.empty()) {
    stsz.constantSize = constantSize_;
    if (count_ == 0) stsz.constantSize = 0;
  } else {
    stsz.sizes = sizes_;
  }
  stbl.stsz = std::move(stsz);

  SampleToChunkAtom stsc;
  ChunkOffsetAtom stco;
  std::uint64_t maxOffset = 0;
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    const Chunk& c = chunks_[i];
    const std::uint64_t off = placement(i);
    maxOffset = std::max(maxOffset, off);
    stco.offsets.push_back(off);
    // A new entry is needed only where the sample count or description changes: chunks of 10, 10
    // and 4 samples give entries starting at chunks 1 and 3.
    if (stsc.entries.empty() || stsc.entries.back().samplesPerChunk != c.sampleCount ||
        stsc.entries.back().descriptionIndex != c.descriptionIndex)
      stsc.entries.push_back({static_cast<std::uint32_t>(i + 1), c.sampleCount, c.descriptionIndex});
  }
  // One offset beyond 32 bits makes the whole table wide.
  stco.wide = maxOffset > std::numeric_limits<std::uint32_t>::max();
  stbl.stsc = std::move(stsc);
  stbl.chunkOffsets = std::move(stco);

  // A missing stss says that every sample is sync, whereas an empty one says that none is, so the
  // two must not be swapped.
  if (allSync_) {
    stbl.stss.reset();
  } else {
    SyncSampleAtom stss;
    stss.sampleNumbers = syncSamples_;
    stbl.stss = std::move(stss);
  }
}

}  // namespace qt::engine
