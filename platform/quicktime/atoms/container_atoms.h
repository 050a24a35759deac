// The container atoms of the movie tree: moov > trak > (edts, tref) mdia > minf > (dinf, stbl).
// Each holds its known children typed and every other child as a RawAtom, written back after the
// known ones. The grammar is fixed: unknown atoms are never descended into, so nesting depth is
// bounded by this structure, not by the file.
#pragma once

#include <optional>
#include <vector>

#include "platform/quicktime/atoms/atom.h"
#include "platform/quicktime/atoms/data_reference_atom.h"
#include "platform/quicktime/atoms/edit_list_atom.h"
#include "platform/quicktime/atoms/header_atoms.h"
#include "platform/quicktime/atoms/sample_table_atoms.h"
#include "platform/quicktime/atoms/track_reference_atom.h"

namespace qt::engine {

struct SampleTableAtom {
  std::optional<SampleDescriptionAtom> stsd;
  std::optional<TimeToSampleAtom> stts;
  std::optional<CompositionOffsetAtom> ctts;
  std::optional<SyncSampleAtom> stss;
  std::optional<SampleToChunkAtom> stsc;
  std::optional<SampleSizeAtom> stsz;
  std::optional<ChunkOffsetAtom> chunkOffsets;
  std::vector<RawAtom> others;  // cslg, sdtp, ...

  OSType type() const { return FOUR_CHAR_CODE("stbl"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct DataInfoAtom {
  std::optional<DataReferenceAtom> dref;
  std::vector<RawAtom> others;

  OSType type() const { return FOUR_CHAR_CODE("dinf"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct MediaInfoAtom {
  std::optional<RawAtom> mediaHeader;  // vmhd, smhd, gmhd, nmhd, ... kept as stored
  std::optional<HandlerAtom> dataHandler;
  std::optional<DataInfoAtom> dinf;
  std::optional<SampleTableAtom> stbl;
  std::vector<RawAtom> others;

  OSType type() const { return FOUR_CHAR_CODE("minf"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct MediaAtom {
  std::optional<MediaHeaderAtom> mdhd;
  std::optional<HandlerAtom> hdlr;
  std::optional<MediaInfoAtom> minf;
  std::vector<RawAtom> others;

  OSType type() const { return FOUR_CHAR_CODE("mdia"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct EditAtom {
  std::optional<EditListAtom> elst;
  std::vector<RawAtom> others;

  OSType type() const { return FOUR_CHAR_CODE("edts"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct TrackAtom {
  std::optional<TrackHeaderAtom> tkhd;
  std::optional<EditAtom> edts;
  std::optional<TrackReferenceAtom> tref;
  std::optional<MediaAtom> mdia;
  std::vector<RawAtom> others;

  OSType type() const { return FOUR_CHAR_CODE("trak"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

struct MovieAtom {
  std::optional<MovieHeaderAtom> mvhd;
  std::vector<TrackAtom> tracks;
  std::vector<RawAtom> others;  // udta, meta, ...

  OSType type() const { return FOUR_CHAR_CODE("moov"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

// Media information headers for new media, as QuickTime writes them.
RawAtom MakeVideoMediaHeader();     // vmhd
RawAtom MakeSoundMediaHeader();     // smhd
RawAtom MakeTimecodeMediaHeader();  // gmhd { gmin, tmcd { tcmi } }
RawAtom MakeBaseMediaHeader();      // gmhd { gmin }, for other media

}  // namespace qt::engine
