/*
 * Reads and writes the atoms of fragmented movies: the per-track defaults (trex) and the fragments
 * with their track headers, decode times and sample runs. Containers send each child through
 * forEachChild, which passes known types to parseInto or parseAppend and keeps the others as raw
 * atoms. In the track fragment header and the run, flag bits say which fields exist, so parse,
 * payloadSize and writePayload must test the same flags, and reading and writing must keep the
 * same order. An atom's header is written from payloadSize before its payload, so the two must
 * match to the byte.
 */
#include "platform/quicktime/atoms/fragment_atoms.h"

#include "platform/quicktime/atoms/versioned_fields.h"

namespace qt::engine {
namespace {

// The array of five admits a four-character literal with its terminator, and constexpr lets the
// result serve as a case label.
constexpr OSType T(const char (&s)[5]) { return FOUR_CHAR_CODE(s); }

// Walks a container's children; `known` parses the ones it knows and says so, the others are kept.
template <class F>
Status forEachChild(ByteReader& r, std::vector<RawAtom>& others, F known) {
  while (r.ok() && r.remaining() > 0) {
    AtomHeader h;
    ByteReader p;
    if (Status s = ReadChild(r, &h, &p); !s) return s;
    bool handled = false;
    // known must leave p unread when it does not handle the type, because the raw atom below takes
    // whatever p still holds.
    if (Status s = known(h.type, p, handled); !s) return s;
    if (!handled) {
      RawAtom a;
      a.type_ = h.type;
      (void)a.parse(p);
      others.push_back(std::move(a));
    }
  }
  return Ok();
}

// For children that may appear once: a second one is an error. Parsing goes into a local, so the
// slot stays empty if it fails.
template <class A>
Status parseInto(std::optional<A>& slot, ByteReader& payload, OSType type) {
  if (slot) return Fail(Error::duplicateAtom, FourCCText(type));
  A a;
  if (Status s = ParseWhole(a, payload, type); !s) return s;
  slot = std::move(a);
  return Ok();
}

// For children that may repeat; they keep the order of the file.
template <class A>
Status parseAppend(std::vector<A>& list, ByteReader& payload, OSType type) {
  A a;
  if (Status s = ParseWhole(a, payload, type); !s) return s;
  list.push_back(std::move(a));
  return Ok();
}

template <class A>
std::uint64_t sizeOf(const std::vector<A>& list) {
  std::uint64_t n = 0;
  for (const auto& a : list) n += AtomSize(a);
  return n;
}

template <class A>
void writeAll(ByteWriter& w, const std::vector<A>& list) {
  for (const auto& a : list) WriteAtom(w, a);
}

}  // namespace

Status TrackExtendsAtom::parse(ByteReader& r) {
  full.read(r);
  trackID = r.u32();
  defaultDescriptionIndex = r.u32();
  defaultDuration = r.u32();
  defaultSize = r.u32();
  defaultFlags = r.u32();
  // One check covers all the reads above, since a read past the end leaves the reader not ok.
  return r.ok() ? Ok() : Fail(Error::truncated, "trex");
}

void TrackExtendsAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(trackID);
  w.u32(defaultDescriptionIndex);
  w.u32(defaultDuration);
  w.u32(defaultSize);
  w.u32(defaultFlags);
}

Status MovieExtendsAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = t == T("trex");
    return handled ? parseAppend(trex, p, t) : Ok();
  });
}

std::uint64_t MovieExtendsAtom::payloadSize() const { return sizeOf(trex) + sizeOf(others); }

void MovieExtendsAtom::writePayload(ByteWriter& w) const {
  writeAll(w, others);  // mehd comes first
  writeAll(w, trex);
}

// The first match wins, and null means the track has no defaults here. The pointer goes into trex,
// so it is good only until that list changes.
const TrackExtendsAtom* MovieExtendsAtom::defaultsFor(std::uint32_t trackID) const {
  for (const auto& t : trex)
    if (t.trackID == trackID) return &t;
  return nullptr;
}

Status MovieFragmentHeaderAtom::parse(ByteReader& r) {
  full.read(r);
  sequenceNumber = r.u32();
  return r.ok() ? Ok() : Fail(Error::truncated, "mfhd");
}

void MovieFragmentHeaderAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(sequenceNumber);
}

Status TrackFragmentHeaderAtom::parse(ByteReader& r) {
  full.read(r);
  trackID = r.u32();
  // A field whose flag is clear takes no bytes and keeps the value it had, so users must test
  // has() before relying on it.
  if (has(kBaseDataOffset)) baseDataOffset = r.u64();
  if (has(kDescriptionIndex)) descriptionIndex = r.u32();
  if (has(kDefaultDuration)) defaultDuration = r.u32();
  if (has(kDefaultSize)) defaultSize = r.u32();
  if (has(kDefaultFlags)) defaultFlags = r.u32();
  return r.ok() ? Ok() : Fail(Error::truncated, "tfhd");
}

std::uint64_t TrackFragmentHeaderAtom::payloadSize() const {
  // The 8 is version and flags plus the track ID. With only default duration and default size
  // flagged, the payload is 8 + 4 + 4 = 16 bytes.
  return 8 + (has(kBaseDataOffset) ? 8 : 0) + (has(kDescriptionIndex) ? 4 : 0) + (has(kDefaultDuration) ? 4 : 0) +
         (has(kDefaultSize) ? 4 : 0) + (has(kDefaultFlags) ? 4 : 0);
}

void TrackFragmentHeaderAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(trackID);
  if (has(kBaseDataOffset)) w.u64(baseDataOffset);
  if (has(kDescriptionIndex)) w.u32(descriptionIndex);
  if (has(kDefaultDuration)) w.u32(defaultDuration);
  if (has(kDefaultSize)) w.u32(defaultSize);
  if (has(kDefaultFlags)) w.u32(defaultFlags);
}

Status TrackFragmentDecodeTimeAtom::parse(ByteReader& r) {
  VersionedWidth time;
  if (Status s = ReadVersionedHeader(r, full, "tfdt", time); !s) return s;
  baseMediaDecodeTime = time.read(r);
  return r.ok() ? Ok() : Fail(Error::truncated, "tfdt");
}

void TrackFragmentDecodeTimeAtom::writePayload(ByteWriter& w) const {
  full.write(w);  // the version as read: the decode time keeps the width it came in
  VersionedWidth{full.version == 1}.write(w, baseMediaDecodeTime);
}

// The size of one sample's record, the same for the whole run: with duration and size flagged, 8
// bytes.
std::uint32_t TrackRunAtom::bytesPerSample() const {
  return (has(kSampleDuration) ? 4 : 0) + (has(kSampleSize) ? 4 : 0) + (has(kSampleFlags) ? 4 : 0) +
         (has(kCompositionOffset) ? 4 : 0);
}

Status TrackRunAtom::parse(ByteReader& r) {
  full.read(r);
  sampleCount = r.u32();
  if (has(kDataOffset)) dataOffset = r.i32();
  if (has(kFirstSampleFlags)) firstSampleFlags = r.u32();
  if (!r.ok()) return Fail(Error::truncated, "trun");
  const std::uint32_t each = bytesPerSample();
  samples.clear();
  // With no per-sample fields the run is only a count: samples stays empty and sampleCount alone
  // tells how many there are. The count has no bytes to be checked against, so nothing is
  // allocated for it.
  if (each == 0) return Ok();
  // Checked before resize: 1000 samples of 8 bytes need 8000 bytes still in the atom.
  if (!r.fits(sampleCount, each))
    return Fail(Error::countExceedsAtom, "trun",
                std::to_string(sampleCount) + " samples of " + std::to_string(each) + " bytes, " +
                    std::to_string(r.remaining()) + " bytes");
  samples.resize(sampleCount);
  for (Sample& s : samples) {
    if (has(kSampleDuration)) s.duration = r.u32();
    if (has(kSampleSize)) s.size = r.u32();
    if (has(kSampleFlags)) s.flags = r.u32();
    if (has(kCompositionOffset)) s.compositionOffset = r.u32();
  }
  return Ok();
}

// Depends on the flags and the number of records, not on field values, so changing dataOffset
// later does not alter the size. With a data offset and 10 samples of 8 bytes it is 8 + 4 + 80 =
// 92.
std::uint64_t TrackRunAtom::payloadSize() const {
  return 8 + (has(kDataOffset) ? 4 : 0) + (has(kFirstSampleFlags) ? 4 : 0) +
         std::uint64_t{bytesPerSample()} * samples.size();
}

void TrackRunAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  // The count comes from sampleCount but the records from samples, so code that edits a run with
  // per-sample fields must keep the two equal.
  w.u32(sampleCount);
  if (has(kDataOffset)) w.i32(dataOffset);
  if (has(kFirstSampleFlags)) w.u32(firstSampleFlags);
  for (const Sample& s : samples) {
    if (has(kSampleDuration)) w.u32(s.duration);
    if (has(kSampleSize)) w.u32(s.size);
    if (has(kSampleFlags)) w.u32(s.flags);
    if (has(kCompositionOffset)) w.u32(s.compositionOffset);
  }
}

// A missing tfhd or tfdt is not an error here; the slot stays empty, and size and writing skip it.
Status TrackFragmentAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("tfhd"):
        return parseInto(tfhd, p, t);
      case T("tfdt"):
        return parseInto(tfdt, p, t);
      case T("trun"):
        return parseAppend(runs, p, t);
      default:
        handled = false;
        return Ok();
    }
  });
}

std::uint64_t TrackFragmentAtom::payloadSize() const {
  return (tfhd ? AtomSize(*tfhd) : 0) + (tfdt ? AtomSize(*tfdt) : 0) + sizeOf(runs) + sizeOf(others);
}

// Unknown children go last, so their place among the known ones in the file is not kept.
void TrackFragmentAtom::writePayload(ByteWriter& w) const {
  if (tfhd) WriteAtom(w, *tfhd);
  if (tfdt) WriteAtom(w, *tfdt);
  writeAll(w, runs);
  writeAll(w, others);
}

// Each traf is parsed whole by TrackFragmentAtom, so an error in any run fails the entire
// fragment.
Status MovieFragmentAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("mfhd"):
        return parseInto(mfhd, p, t);
      case T("traf"):
        return parseAppend(trafs, p, t);
      default:
        handled = false;
        return Ok();
    }
  });
}

std::uint64_t MovieFragmentAtom::payloadSize() const {
  return (mfhd ? AtomSize(*mfhd) : 0) + sizeOf(trafs) + sizeOf(others);
}

// Must cover the same children as payloadSize above, or the size in the header would be wrong.
void MovieFragmentAtom::writePayload(ByteWriter& w) const {
  if (mfhd) WriteAtom(w, *mfhd);
  writeAll(w, trafs);
  writeAll(w, others);
}

}  // namespace qt::engine
