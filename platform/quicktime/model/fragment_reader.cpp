#include "platform/quicktime/model/fragment_reader.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "platform/quicktime/atoms/fragment_atoms.h"

namespace qt::engine {
namespace {

// All movie fragments together are the file's index, as the movie atom is, and get its bound.
constexpr std::uint64_t kMaxFragmentBytes = std::uint64_t{1} << 28;
// Samples that need an entry each (sizes of their own, sync marks among others): what a movie
// atom of that bound can list. Samples of one size cost nothing each, up to a table's 32-bit count.
constexpr std::uint64_t kMaxListedSamples = std::uint64_t{1} << 26;
constexpr std::uint64_t kMaxSamples = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxOffset = std::uint64_t{1} << 62;

// A time plus a span of samples, held at the model's bound: the sample table refuses what passes it.
std::uint64_t Later(std::uint64_t time, std::uint64_t span) {
  return span > kMaxOffset - std::min(time, kMaxOffset) ? kMaxOffset : time + span;
}

// One track's sample tables: the movie atom's own, then what its fragments add, written back into
// its stbl at the end.
class TrackTables {
 public:
  explicit TrackTables(SampleTableAtom& stbl) : stbl_(stbl) {
    if (stbl.stts) times_ = stbl.stts->entries;
    for (const auto& e : times_) decodeEnd_ = Later(decodeEnd_, std::uint64_t{e.count} * e.delta);
    if (stbl.stsz && stbl.stsz->constantSize != 0) {
      form_ = Sizes::constant;
      constantSize_ = stbl.stsz->constantSize;
      count_ = stbl.stsz->sampleCount;
    } else if (stbl.stsz && !stbl.stsz->sizes.empty()) {
      form_ = Sizes::table;
      sizes_ = stbl.stsz->sizes;
      count_ = sizes_.size();
    }
    if (stbl.stsc) chunks_ = stbl.stsc->entries;
    if (stbl.chunkOffsets) offsets_ = stbl.chunkOffsets->offsets;
    if (stbl.stss) {
      allSync_ = false;
      sync_ = stbl.stss->sampleNumbers;
    }
    if (stbl.ctts) {
      // The movie atom's offsets are its own samples'; the fragments' follow them.
      withOffsets_ = true;
      for (const auto& e : stbl.ctts->entries) {
        const std::uint64_t n = std::min<std::uint64_t>(e.count, count_ - offsetsCovered_);
        if (n > 0) composition_.push_back({static_cast<std::uint32_t>(n), e.offset});
        offsetsCovered_ += n;
      }
    }
  }

  std::size_t descriptionCount() const { return stbl_.stsd ? stbl_.stsd->entries.size() : 0; }

  // A fragment's decode time (tfdt). Past the samples so far, the last of them lasts until it; a
  // time before their end, or before any sample, changes nothing.
  Status startAt(std::uint64_t decodeTime) {
    if (decodeTime <= decodeEnd_ || count_ == 0 || times_.empty()) return Ok();
    const std::uint64_t gap = decodeTime - decodeEnd_;
    TimeToSampleAtom::Entry& last = times_.back();
    if (gap > std::numeric_limits<std::uint32_t>::max() - last.delta)
      return Fail(Error::valueOverflow, "tfdt", "decode time " + std::to_string(decodeTime));
    const std::uint32_t longer = last.delta + static_cast<std::uint32_t>(gap);
    if (last.count > 1) {
      --last.count;
      times_.push_back({1, longer});
    } else {
      last.delta = longer;
    }
    decodeEnd_ = decodeTime;
    return Ok();
  }

  // One run of `count` samples from `offset` on, described by description `descriptionIndex`.
  // sizeAt, durationAt and syncAt give sample i's fields, compositionAt its composition offset
  // when the run has them (`offsets`); `uniform` says that every sample but the first's sync mark
  // has the fields of sample 0, so that the run is taken in whole.
  template <class Size, class Duration, class Sync, class Composition>
  Status addRun(std::uint64_t offset, std::uint32_t count, std::uint32_t descriptionIndex, bool uniform, Size sizeAt,
                Duration durationAt, Sync syncAt, bool offsets, Composition compositionAt) {
    if (count == 0) return Ok();
    if (count > kMaxSamples - count_)
      return Fail(Error::valueOverflow, "trun", "more than " + std::to_string(kMaxSamples) + " samples in a track");
    const std::uint64_t first = count_ + 1;  // 1-based, as the tables count
    if (offsets || withOffsets_) {
      // Samples without offsets of their own, before or among those with, are shown when decoded.
      addOffset(0, count_ - offsetsCovered_);
      withOffsets_ = true;
      if (offsets) {
        for (std::uint32_t i = 0; i < count; ++i) addOffset(compositionAt(i), 1);
      } else {
        addOffset(0, count);
      }
    }
    if (uniform) {
      if (Status s = addSizes(sizeAt(0), count); !s) return s;
      addTimes(durationAt(0), count);
      if (Status s = addSync(first, syncAt(0), 1); !s) return s;
      if (count > 1)
        if (Status s = addSync(first + 1, syncAt(1), count - 1); !s) return s;
    } else {
      for (std::uint32_t i = 0; i < count; ++i) {
        if (Status s = addSizes(sizeAt(i), 1); !s) return s;
        addTimes(durationAt(i), 1);
        if (Status s = addSync(first + i, syncAt(i), 1); !s) return s;
      }
    }
    const auto chunk = static_cast<std::uint32_t>(offsets_.size() + 1);
    if (chunks_.empty() || chunks_.back().samplesPerChunk != count ||
        chunks_.back().descriptionIndex != descriptionIndex)
      chunks_.push_back({chunk, count, descriptionIndex});
    offsets_.push_back(offset);
    changed_ = true;
    return Ok();
  }

  void writeBack() {
    if (!changed_) return;
    stbl_.stts.emplace().entries = std::move(times_);
    SampleSizeAtom& stsz = stbl_.stsz.emplace();
    stsz.sampleCount = static_cast<std::uint32_t>(count_);
    if (form_ == Sizes::constant) {
      stsz.constantSize = constantSize_;
    } else {
      stsz.sizes = std::move(sizes_);
    }
    stbl_.stsc.emplace().entries = std::move(chunks_);
    ChunkOffsetAtom& stco = stbl_.chunkOffsets.emplace();
    stco.wide = !offsets_.empty() &&
                *std::max_element(offsets_.begin(), offsets_.end()) > std::numeric_limits<std::uint32_t>::max();
    stco.offsets = std::move(offsets_);
    if (allSync_) {
      stbl_.stss.reset();
    } else {
      stbl_.stss.emplace().sampleNumbers = std::move(sync_);
    }
    if (withOffsets_) {
      addOffset(0, count_ - offsetsCovered_);
      CompositionOffsetAtom& ctts = stbl_.ctts.emplace();
      ctts.entries = std::move(composition_);
      // Signed offsets need the version that stores them so; the table's reader checks they fit.
      for (const auto& e : ctts.entries)
        if (e.offset < 0) ctts.full.version = 1;
    }
  }

 private:
  enum class Sizes { none, constant, table };

  Status addSizes(std::uint32_t size, std::uint32_t count) {
    // A sample without bytes holds no frame; runs of them (a default size of 0 in tfhd or trex, sizes
    // of 0 in the run) would make a table of one size, 0, that lists none.
    if (size == 0) return Fail(Error::emptySample, "trun", "sample " + std::to_string(count_ + 1));
    if (form_ == Sizes::none) {
      form_ = Sizes::constant;
      constantSize_ = size;
    }
    if (form_ == Sizes::constant && size != constantSize_) {
      // A size of its own: from here on every sample needs an entry.
      if (count_ + count > kMaxListedSamples) return tooManyListed("sizes");
      sizes_.assign(static_cast<std::size_t>(count_), constantSize_);
      form_ = Sizes::table;
    }
    if (form_ == Sizes::table) {
      if (count_ + count > kMaxListedSamples) return tooManyListed("sizes");
      sizes_.insert(sizes_.end(), count, size);
    }
    count_ += count;
    return Ok();
  }

  void addTimes(std::uint32_t delta, std::uint32_t count) {
    if (!times_.empty() && times_.back().delta == delta &&
        times_.back().count <= std::numeric_limits<std::uint32_t>::max() - count) {
      times_.back().count += count;
    } else {
      times_.push_back({count, delta});
    }
    decodeEnd_ = Later(decodeEnd_, std::uint64_t{count} * delta);
  }

  // Samples first .. first + count - 1 (1-based), all sync or all not.
  Status addSync(std::uint64_t first, bool sync, std::uint32_t count) {
    if (allSync_ && sync) return Ok();
    if (allSync_) {
      // The first sample that is not a sync sample: every earlier one is listed as one.
      if (first - 1 > kMaxListedSamples) return tooManyListed("sync marks");
      allSync_ = false;
      for (std::uint64_t s = 1; s < first; ++s) sync_.push_back(static_cast<std::uint32_t>(s));
    }
    if (!sync) return Ok();
    if (sync_.size() + count > kMaxListedSamples) return tooManyListed("sync marks");
    for (std::uint64_t s = first; s < first + count; ++s) sync_.push_back(static_cast<std::uint32_t>(s));
    return Ok();
  }

  void addOffset(std::int64_t offset, std::uint64_t count) {
    if (count == 0) return;
    offsetsCovered_ += count;
    if (!composition_.empty() && composition_.back().offset == offset &&
        composition_.back().count <= std::numeric_limits<std::uint32_t>::max() - count) {
      composition_.back().count += static_cast<std::uint32_t>(count);
    } else {
      composition_.push_back({static_cast<std::uint32_t>(count), offset});
    }
  }

  static Status tooManyListed(const char* what) {
    return Fail(
        Error::unsupported, "trun",
        "more than " + std::to_string(kMaxListedSamples) + " samples with " + what + " of their own in a track");
  }

  SampleTableAtom& stbl_;
  std::vector<TimeToSampleAtom::Entry> times_;
  std::uint64_t decodeEnd_ = 0;
  std::uint64_t count_ = 0;
  Sizes form_ = Sizes::none;
  std::uint32_t constantSize_ = 0;
  std::vector<std::uint32_t> sizes_;
  std::vector<SampleToChunkAtom::Entry> chunks_;
  std::vector<std::uint64_t> offsets_;
  bool allSync_ = true;
  std::vector<std::uint32_t> sync_;
  bool withOffsets_ = false;  // composition offsets, from the movie atom or a run
  std::vector<CompositionOffsetAtom::Entry> composition_;
  std::uint64_t offsetsCovered_ = 0;
  bool changed_ = false;
};

class FragmentReader {
 public:
  FragmentReader(std::uint64_t fileSize, MovieAtom& moov, const MovieExtendsAtom& mvex)
      : fileSize_(fileSize), moov_(moov), mvex_(mvex) {}

  Status read(const MovieFragmentAtom& moof, std::uint64_t moofOffset) {
    const std::string where = "moof at " + std::to_string(moofOffset);
    // A track fragment's data follows the previous one's unless it says where it starts.
    std::uint64_t dataEnd = moofOffset;
    for (const TrackFragmentAtom& traf : moof.trafs) {
      if (Status s = readTrackFragment(traf, moofOffset, &dataEnd); !s) {
        s.detail = where + (s.detail.empty() ? "" : ", " + s.detail);
        return s;
      }
    }
    return Ok();
  }

  void writeBack() {
    for (auto& [id, tables] : tracks_) tables.writeBack();
  }

 private:
  Status readTrackFragment(const TrackFragmentAtom& traf, std::uint64_t moofOffset, std::uint64_t* dataEnd) {
    if (!traf.tfhd) return Fail(Error::missingAtom, "traf", "tfhd");
    const TrackFragmentHeaderAtom& tfhd = *traf.tfhd;
    using H = TrackFragmentHeaderAtom;
    const std::string track = "track " + std::to_string(tfhd.trackID);
    TrackTables* tables = tablesFor(tfhd.trackID);
    if (tables == nullptr) return Fail(Error::noSuchTrack, "tfhd", track);
    const TrackExtendsAtom* trex = mvex_.defaultsFor(tfhd.trackID);
    if (trex == nullptr) return Fail(Error::missingAtom, "mvex", "trex of " + track);
    const std::uint32_t description =
        tfhd.has(H::kDescriptionIndex) ? tfhd.descriptionIndex : trex->defaultDescriptionIndex;
    if (description == 0 || description > tables->descriptionCount())
      return Fail(Error::badDescriptionIndex, "tfhd",
                  track + ", " + std::to_string(description) + " of " + std::to_string(tables->descriptionCount()));
    const std::uint32_t duration = tfhd.has(H::kDefaultDuration) ? tfhd.defaultDuration : trex->defaultDuration;
    const std::uint32_t size = tfhd.has(H::kDefaultSize) ? tfhd.defaultSize : trex->defaultSize;
    const std::uint32_t flags = tfhd.has(H::kDefaultFlags) ? tfhd.defaultFlags : trex->defaultFlags;

    std::uint64_t base = *dataEnd;
    if (tfhd.has(H::kBaseDataOffset)) {
      base = tfhd.baseDataOffset;
    } else if (tfhd.has(H::kDefaultBaseIsMoof)) {
      base = moofOffset;
    }
    if (base > kMaxOffset) return Fail(Error::valueOverflow, "tfhd", track + ", base data offset");
    if (traf.tfdt)
      if (Status s = tables->startAt(traf.tfdt->baseMediaDecodeTime); !s) return s;
    if (tfhd.has(H::kDurationIsEmpty)) return Ok();

    std::uint64_t next = base;
    for (const TrackRunAtom& run : traf.runs) {
      using R = TrackRunAtom;
      std::uint64_t start = next;
      if (run.has(R::kDataOffset)) {
        const auto at = static_cast<std::int64_t>(base) + run.dataOffset;
        if (at < 0) return Fail(Error::sampleOutsideFile, "trun", track + ", data at " + std::to_string(at));
        start = static_cast<std::uint64_t>(at);
      }
      // Samples of the default size take that many bytes each: more than the file holds cannot be.
      if (!run.has(R::kSampleSize) && run.sampleCount > fileSize_ / std::max<std::uint32_t>(size, 1))
        return Fail(Error::countExceedsAtom, "trun",
                    track + ", " + std::to_string(run.sampleCount) + " samples of " + std::to_string(size) +
                        " bytes in a file of " + std::to_string(fileSize_));
      const bool perSample = !run.samples.empty();
      auto sizeAt = [&](std::uint32_t i) { return perSample && run.has(R::kSampleSize) ? run.samples[i].size : size; };
      auto durationAt = [&](std::uint32_t i) {
        return perSample && run.has(R::kSampleDuration) ? run.samples[i].duration : duration;
      };
      auto syncAt = [&](std::uint32_t i) {
        std::uint32_t f = flags;
        if (i == 0 && run.has(R::kFirstSampleFlags)) {
          f = run.firstSampleFlags;
        } else if (perSample && run.has(R::kSampleFlags)) {
          f = run.samples[i].flags;
        }
        return (f & kSampleIsNonSync) == 0;
      };
      // Version 1 runs store them signed: a sample shown before it is decoded.
      auto compositionAt = [&](std::uint32_t i) {
        const std::uint32_t stored = run.samples[i].compositionOffset;
        return run.full.version == 0 ? std::int64_t{stored} : std::int64_t{static_cast<std::int32_t>(stored)};
      };
      std::uint64_t bytes = 0;
      if (perSample && run.has(R::kSampleSize)) {
        for (const auto& s : run.samples) bytes += s.size;
      } else {
        bytes = std::uint64_t{run.sampleCount} * size;
      }
      if (start > kMaxOffset || bytes > kMaxOffset - start)
        return Fail(Error::valueOverflow, "trun", track + ", data end");
      if (Status s = tables->addRun(start, run.sampleCount, description, !perSample, sizeAt, durationAt, syncAt,
                                    perSample && run.has(R::kCompositionOffset), compositionAt);
          !s) {
        s.detail = track + (s.detail.empty() ? "" : ", " + s.detail);
        return s;
      }
      next = start + bytes;
    }
    *dataEnd = next;
    return Ok();
  }

  TrackTables* tablesFor(std::uint32_t trackID) {
    if (auto it = tracks_.find(trackID); it != tracks_.end()) return &it->second;
    for (TrackAtom& trak : moov_.tracks) {
      if (!trak.tkhd || trak.tkhd->trackID != trackID) continue;
      if (!trak.mdia || !trak.mdia->minf || !trak.mdia->minf->stbl) return nullptr;
      return &tracks_.try_emplace(trackID, *trak.mdia->minf->stbl).first->second;
    }
    return nullptr;
  }

  std::uint64_t fileSize_;
  MovieAtom& moov_;
  const MovieExtendsAtom& mvex_;
  std::map<std::uint32_t, TrackTables> tracks_;
};

}  // namespace

Status AddFragmentSamples(const File& file, std::uint64_t fileSize, const std::vector<TopLevelAtom>& fragments,
                          MovieAtom& moov) {
  const auto mvexAt = std::find_if(moov.others.begin(), moov.others.end(),
                                   [](const RawAtom& a) { return a.type() == FOUR_CHAR_CODE("mvex"); });
  if (mvexAt == moov.others.end()) return Ok();
  MovieExtendsAtom mvex;
  {
    ByteReader r(mvexAt->payload);
    if (Status s = ParseWhole(mvex, r, mvex.type()); !s) return s;
  }
  // The samples end up in the movie atom's own tables: a movie written from them is no fragmented one.
  moov.others.erase(mvexAt);

  FragmentReader reader(fileSize, moov, mvex);
  std::uint64_t bytesRead = 0;
  std::vector<std::uint8_t> payload;
  for (const TopLevelAtom& at : fragments) {
    if (at.header.payloadSize > kMaxFragmentBytes - bytesRead)
      return Fail(Error::unsupported, "moof", "more than " + std::to_string(kMaxFragmentBytes) + " bytes of fragments");
    bytesRead += at.header.payloadSize;
    payload.resize(static_cast<std::size_t>(at.header.payloadSize));
    if (Status s = file.readAt(at.offset + at.header.headerSize, payload.data(), payload.size()); !s) return s;
    ByteReader r(payload);
    MovieFragmentAtom moof;
    if (Status s = ParseWhole(moof, r, moof.type()); !s) {
      s.detail = "moof at " + std::to_string(at.offset) + (s.detail.empty() ? "" : ", " + s.detail);
      return s;
    }
    if (Status s = reader.read(moof, at.offset); !s) return s;
  }
  reader.writeBack();
  return Ok();
}

}  // namespace qt::engine
