// The atoms of a fragmented movie: mvex in the movie atom (trex, each track's sample defaults), and
// at the top level moof { mfhd, traf { tfhd, tfdt, trun... } }, each followed by the mdat its runs
// point into. A run's count is checked against its atom before anything is allocated; a run whose
// samples carry no fields of their own holds its count alone.
#pragma once

#include <optional>
#include <vector>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

// Sample flags (trex, tfhd, trun): bit 16 marks a sample that is not a sync sample.
inline constexpr std::uint32_t kSampleIsNonSync = 0x00010000;

struct TrackExtendsAtom {
  FullHeader full;
  std::uint32_t trackID = 0;
  std::uint32_t defaultDescriptionIndex = 1;
  std::uint32_t defaultDuration = 0;
  std::uint32_t defaultSize = 0;
  std::uint32_t defaultFlags = 0;

  OSType type() const { return FOUR_CHAR_CODE("trex"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 24; }
  void writePayload(ByteWriter& w) const;
};

struct MovieExtendsAtom {
  std::vector<TrackExtendsAtom> trex;
  std::vector<RawAtom> others;  // mehd, trep, ...

  OSType type() const { return FOUR_CHAR_CODE("mvex"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
  const TrackExtendsAtom* defaultsFor(std::uint32_t trackID) const;
};

struct MovieFragmentHeaderAtom {
  FullHeader full;
  std::uint32_t sequenceNumber = 0;

  OSType type() const { return FOUR_CHAR_CODE("mfhd"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8; }
  void writePayload(ByteWriter& w) const;
};

struct TrackFragmentHeaderAtom {
  static constexpr std::uint32_t kBaseDataOffset = 0x000001;
  static constexpr std::uint32_t kDescriptionIndex = 0x000002;
  static constexpr std::uint32_t kDefaultDuration = 0x000008;
  static constexpr std::uint32_t kDefaultSize = 0x000010;
  static constexpr std::uint32_t kDefaultFlags = 0x000020;
  static constexpr std::uint32_t kDurationIsEmpty = 0x010000;
  static constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;

  FullHeader full;  // flags say which fields follow the track ID
  std::uint32_t trackID = 0;
  std::uint64_t baseDataOffset = 0;
  std::uint32_t descriptionIndex = 0;
  std::uint32_t defaultDuration = 0;
  std::uint32_t defaultSize = 0;
  std::uint32_t defaultFlags = 0;

  bool has(std::uint32_t flag) const { return (full.flags & flag) != 0; }
  OSType type() const { return FOUR_CHAR_CODE("tfhd"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct TrackFragmentDecodeTimeAtom {
  FullHeader full;  // version 1: a 64-bit time
  std::uint64_t baseMediaDecodeTime = 0;

  OSType type() const { return FOUR_CHAR_CODE("tfdt"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return full.version == 1 ? 12 : 8; }
  void writePayload(ByteWriter& w) const;
};

struct TrackRunAtom {
  static constexpr std::uint32_t kDataOffset = 0x000001;
  static constexpr std::uint32_t kFirstSampleFlags = 0x000004;
  static constexpr std::uint32_t kSampleDuration = 0x000100;
  static constexpr std::uint32_t kSampleSize = 0x000200;
  static constexpr std::uint32_t kSampleFlags = 0x000400;
  static constexpr std::uint32_t kCompositionOffset = 0x000800;

  struct Sample {
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t compositionOffset = 0;
  };
  FullHeader full;  // flags say which fields are present
  std::uint32_t sampleCount = 0;
  std::int32_t dataOffset = 0;
  std::uint32_t firstSampleFlags = 0;
  std::vector<Sample> samples;  // sampleCount entries, or none when no per-sample field is present

  bool has(std::uint32_t flag) const { return (full.flags & flag) != 0; }
  std::uint32_t bytesPerSample() const;
  OSType type() const { return FOUR_CHAR_CODE("trun"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct TrackFragmentAtom {
  std::optional<TrackFragmentHeaderAtom> tfhd;
  std::optional<TrackFragmentDecodeTimeAtom> tfdt;
  std::vector<TrackRunAtom> runs;
  std::vector<RawAtom> others;  // sdtp, sbgp, saiz, ...

  OSType type() const { return FOUR_CHAR_CODE("traf"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct MovieFragmentAtom {
  std::optional<MovieFragmentHeaderAtom> mfhd;
  std::vector<TrackFragmentAtom> trafs;
  std::vector<RawAtom> others;

  OSType type() const { return FOUR_CHAR_CODE("moof"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

}  // namespace qt::engine
