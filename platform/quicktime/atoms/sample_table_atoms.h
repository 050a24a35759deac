// The tables of stbl: sample descriptions (stsd), time-to-sample (stts), composition offsets
// (ctts), sync samples (stss), sample-to-chunk (stsc), sample sizes (stsz) and chunk offsets
// (stco / co64). Every table's count is checked against its atom's payload before anything is
// allocated.
#pragma once

#include <vector>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

struct SampleDescriptionAtom {
  FullHeader full;
  // Each description as stored, big-endian, from its size field on.
  std::vector<std::vector<std::uint8_t>> entries;

  OSType type() const { return FOUR_CHAR_CODE("stsd"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct TimeToSampleAtom {
  struct Entry {
    std::uint32_t count = 0;
    std::uint32_t delta = 0;
  };
  FullHeader full;
  std::vector<Entry> entries;

  OSType type() const { return FOUR_CHAR_CODE("stts"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + 8 * entries.size(); }
  void writePayload(ByteWriter& w) const;
};

// How far after its decode time each sample is shown: runs of (count, offset). Version 0 stores
// the offsets unsigned, version 1 signed (a sample may be shown before it is decoded).
struct CompositionOffsetAtom {
  struct Entry {
    std::uint32_t count = 0;
    std::int64_t offset = 0;  // as the version reads it: 0 .. 2^32 - 1, or -2^31 .. 2^31 - 1
  };
  FullHeader full;
  std::vector<Entry> entries;

  OSType type() const { return FOUR_CHAR_CODE("ctts"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + 8 * entries.size(); }
  void writePayload(ByteWriter& w) const;
};

struct SyncSampleAtom {
  FullHeader full;
  std::vector<std::uint32_t> sampleNumbers;  // 1-based

  OSType type() const { return FOUR_CHAR_CODE("stss"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + 4 * sampleNumbers.size(); }
  void writePayload(ByteWriter& w) const;
};

struct SampleToChunkAtom {
  struct Entry {
    std::uint32_t firstChunk = 1;  // 1-based
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t descriptionIndex = 1;  // 1-based
  };
  FullHeader full;
  std::vector<Entry> entries;

  OSType type() const { return FOUR_CHAR_CODE("stsc"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + 12 * entries.size(); }
  void writePayload(ByteWriter& w) const;
};

struct SampleSizeAtom {
  FullHeader full;
  std::uint32_t constantSize = 0;  // 0: sizes follow
  std::uint32_t sampleCount = 0;
  std::vector<std::uint32_t> sizes;

  OSType type() const { return FOUR_CHAR_CODE("stsz"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 12 + 4 * sizes.size(); }
  void writePayload(ByteWriter& w) const;
};

struct ChunkOffsetAtom {
  FullHeader full;
  bool wide = false;  // co64
  std::vector<std::uint64_t> offsets;

  OSType type() const { return wide ? FOUR_CHAR_CODE("co64") : FOUR_CHAR_CODE("stco"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + (wide ? 8 : 4) * offsets.size(); }
  void writePayload(ByteWriter& w) const;
};

}  // namespace qt::engine
