/*
 * Parses the container atoms into typed slots and writes them back. Each parse() runs forEachChild
 * with a lambda that sends known types to parseInto; a child it does not handle is copied into
 * `others`. ParseWhole calls the nested containers' parse() in turn, so the recursion follows the
 * typed members. Writing goes the same way down through WriteAtom, which puts the size first, so
 * each payloadSize() must count exactly what its writePayload() writes.
 */
#include "platform/quicktime/atoms/container_atoms.h"

namespace qt::engine {
namespace {

// Being constexpr, it can stand in case labels. The array of 5 is four characters and the closing
// zero, so a literal of another length does not compile.
constexpr OSType T(const char (&s)[5]) { return FOUR_CHAR_CODE(s); }

// Parses a child into an optional typed slot; a second child of the same type is an error.
template <class A>
Status parseInto(std::optional<A>& slot, ByteReader& payload, OSType type, A proto = A()) {
  // The test comes before any parsing, and the slot is filled only after ParseWhole succeeds, so a
  // child that fails leaves it empty. `proto` carries settings the atom needs before it reads its
  // payload.
  if (slot) return Fail(Error::duplicateAtom, FourCCText(type));
  A a = std::move(proto);
  if (Status s = ParseWhole(a, payload, type); !s) return s;
  slot = std::move(a);
  return Ok();
}

RawAtom rawOf(OSType type, ByteReader& payload) {
  RawAtom a;
  a.type_ = type;
  (void)a.parse(payload);
  return a;
}

// Walks the children of a container; `known` handles a child and says whether it was one of its
// types; the others are kept as raw atoms.
template <class F>
Status forEachChild(ByteReader& r, std::vector<RawAtom>& others, F known) {
  while (r.ok() && r.remaining() > 0) {
    if (r.remaining() < 8) {
      // QuickTime pads some containers with a 32-bit zero terminator.
      if (r.remaining() == 4 && LoadBE32(r.rest().data()) == 0) {
        // The terminator is consumed, so ParseWhole finds no trailing bytes in the container, but
        // it is not kept: it is neither counted nor written back.
        r.skip(4);
        break;
      }
      return Fail(Error::truncated, "atom header", std::to_string(r.remaining()) + " bytes left");
    }
    AtomHeader h;
    ByteReader p;
    if (Status s = ReadChild(r, &h, &p); !s) return s;
    bool handled = false;
    // `known` must leave p unread when it does not handle the type, since rawOf copies only what
    // remains in p.
    if (Status s = known(h.type, p, handled); !s) return s;
    if (!handled) others.push_back(rawOf(h.type, p));
  }
  return Ok();
}

// An empty slot counts 0 bytes, matching writeOpt, which then writes nothing.
template <class A>
std::uint64_t sizeOf(const std::optional<A>& a) {
  return a ? AtomSize(*a) : 0;
}
std::uint64_t sizeOf(const std::vector<RawAtom>& v) {
  std::uint64_t n = 0;
  for (const auto& a : v) n += AtomSize(a);
  return n;
}
template <class A>
void writeOpt(ByteWriter& w, const std::optional<A>& a) {
  if (a) WriteAtom(w, *a);
}
void writeAll(ByteWriter& w, const std::vector<RawAtom>& v) {
  for (const auto& a : v) WriteAtom(w, a);
}

}  // namespace

// `handled` starts true and only the default case clears it, so a new case needs nothing more than
// its parse.
Status SampleTableAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("stsd"): return parseInto(stsd, p, t);
      case T("stts"): return parseInto(stts, p, t);
      case T("ctts"): return parseInto(ctts, p, t);
      case T("stss"): return parseInto(stss, p, t);
      case T("stsc"): return parseInto(stsc, p, t);
      case T("stsz"): return parseInto(stsz, p, t);
      case T("stco"): return parseInto(chunkOffsets, p, t);
      case T("co64"): {
        ChunkOffsetAtom proto;
        // stco and co64 share one slot, so a table with both fails as a duplicate. The width must
        // be set before parsing, because only the atom's type tells whether offsets have 32 or 64
        // bits.
        proto.wide = true;
        return parseInto(chunkOffsets, p, t, proto);
      }
      default: handled = false; return Ok();
    }
  });
}

// Computed from the contents at each call, with nothing cached, so a changed child shows up in the
// next write. The table must not change between this call and writePayload.
std::uint64_t SampleTableAtom::payloadSize() const {
  return sizeOf(stsd) + sizeOf(stts) + sizeOf(ctts) + sizeOf(stss) + sizeOf(stsc) + sizeOf(stsz) + sizeOf(chunkOffsets) +
         sizeOf(others);
}

// `others` goes between ctts and stss here, whereas the other containers write it last.
void SampleTableAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, stsd);
  writeOpt(w, stts);
  writeOpt(w, ctts);
  // cslg, sdtp and the like follow in QuickTime's order; they are among `others`.
  writeAll(w, others);
  writeOpt(w, stss);
  writeOpt(w, stsc);
  writeOpt(w, stsz);
  writeOpt(w, chunkOffsets);
}

Status DataInfoAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    // Set before parsing; for any other type the Ok with handled false makes forEachChild keep the
    // child raw.
    handled = t == T("dref");
    return handled ? parseInto(dref, p, t) : Ok();
  });
}

std::uint64_t DataInfoAtom::payloadSize() const { return sizeOf(dref) + sizeOf(others); }

void DataInfoAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, dref);
  writeAll(w, others);
}

Status MediaInfoAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("vmhd"):
      case T("smhd"):
      case T("gmhd"):
      case T("nmhd"):
      case T("hmhd"):
      case T("sthd"):
        // Six types share this slot, so two headers of different types, such as vmhd and smhd, are
        // refused as well. The raw atom keeps its own type for writing.
        if (mediaHeader) return Fail(Error::duplicateAtom, FourCCText(t));
        mediaHeader = rawOf(t, p);
        return Ok();
      // An hdlr at this level goes to dataHandler; the one directly inside mdia is a separate
      // member of MediaAtom.
      case T("hdlr"): return parseInto(dataHandler, p, t);
      case T("dinf"): return parseInto(dinf, p, t);
      case T("stbl"): return parseInto(stbl, p, t);
      default: handled = false; return Ok();
    }
  });
}

std::uint64_t MediaInfoAtom::payloadSize() const {
  return sizeOf(mediaHeader) + sizeOf(dataHandler) + sizeOf(dinf) + sizeOf(stbl) + sizeOf(others);
}

void MediaInfoAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, mediaHeader);
  writeOpt(w, dataHandler);
  writeOpt(w, dinf);
  writeOpt(w, stbl);
  writeAll(w, others);
}

Status MediaAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("mdhd"): return parseInto(mdhd, p, t);
      case T("hdlr"): return parseInto(hdlr, p, t);
      case T("minf"): return parseInto(minf, p, t);
      default: handled = false; return Ok();
    }
  });
}

std::uint64_t MediaAtom::payloadSize() const {
  return sizeOf(mdhd) + sizeOf(hdlr) + sizeOf(minf) + sizeOf(others);
}

void MediaAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, mdhd);
  writeOpt(w, hdlr);
  writeOpt(w, minf);
  writeAll(w, others);
}

Status EditAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = t == T("elst");
    return handled ? parseInto(elst, p, t) : Ok();
  });
}

std::uint64_t EditAtom::payloadSize() const { return sizeOf(elst) + sizeOf(others); }

void EditAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, elst);
  writeAll(w, others);
}

Status TrackAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("tkhd"): return parseInto(tkhd, p, t);
      case T("edts"): return parseInto(edts, p, t);
      case T("tref"): return parseInto(tref, p, t);
      case T("mdia"): return parseInto(mdia, p, t);
      default: handled = false; return Ok();
    }
  });
}

std::uint64_t TrackAtom::payloadSize() const {
  return sizeOf(tkhd) + sizeOf(edts) + sizeOf(tref) + sizeOf(mdia) + sizeOf(others);
}

void TrackAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, tkhd);
  writeOpt(w, edts);
  writeOpt(w, tref);
  writeOpt(w, mdia);
  writeAll(w, others);
}

Status MovieAtom::parse(ByteReader& r) {
  return forEachChild(r, others, [this](OSType t, ByteReader& p, bool& handled) -> Status {
    handled = true;
    switch (t) {
      case T("mvhd"): return parseInto(mvhd, p, t);
      case T("trak"): {
        // Tracks may repeat, so they bypass parseInto and its duplicate check. Each is added only
        // when wholly parsed, in the order read.
        TrackAtom track;
        if (Status s = ParseWhole(track, p, t); !s) return s;
        tracks.push_back(std::move(track));
        return Ok();
      }
      default: handled = false; return Ok();
    }
  });
}

std::uint64_t MovieAtom::payloadSize() const {
  std::uint64_t n = sizeOf(mvhd) + sizeOf(others);
  for (const auto& t : tracks) n += AtomSize(t);
  return n;
}

// Raw children come after the tracks even if they were read before them, so a rewritten movie can
// differ in order from its source.
void MovieAtom::writePayload(ByteWriter& w) const {
  writeOpt(w, mvhd);
  for (const auto& t : tracks) WriteAtom(w, t);
  writeAll(w, others);
}

RawAtom MakeVideoMediaHeader() {
  ByteWriter w;
  FullHeader{0, 1}.write(w);
  w.u16(0x40);  // graphics mode: dither copy
  for (int i = 0; i < 3; ++i) w.u16(0x8000);
  return RawAtom{T("vmhd"), w.take()};
}

RawAtom MakeSoundMediaHeader() {
  ByteWriter w;
  FullHeader{}.write(w);
  w.u16(0);  // balance
  w.u16(0);
  return RawAtom{T("smhd"), w.take()};
}

namespace {
// The header is written before the contents, so the 16 must match them: 4 for version and flags, 2
// for the mode, 6 for the three values, then 2 and 2. Any field added here changes that number.
void writeGmin(ByteWriter& w) {
  WriteAtomHeader(w, T("gmin"), 16);
  FullHeader{}.write(w);
  w.u16(0x40);
  for (int i = 0; i < 3; ++i) w.u16(0x8000);
  w.u16(0);  // balance
  w.u16(0);
}
}  // namespace

RawAtom MakeTimecodeMediaHeader() {
  static constexpr char kFont[] = "Lucida Grande";
  // Leaves out the closing zero, because the name is stored with a length byte in front instead.
  const std::size_t fontLen = sizeof(kFont) - 1;
  ByteWriter w;
  writeGmin(w);
  // Both enclosing sizes have to be known before the contents are written. With the 13 letters of
  // the font name this is 38 bytes; the 8 added for the tcmi header make 46, the payload of tmcd.
  // The terms follow the writes below in order.
  const std::uint64_t tcmiPayload = 4 + 2 + 2 + 2 + 2 + 6 + 6 + 1 + fontLen;
  WriteAtomHeader(w, T("tmcd"), 8 + tcmiPayload);
  WriteAtomHeader(w, T("tcmi"), tcmiPayload);
  FullHeader{}.write(w);
  w.u16(0);   // text font
  w.u16(0);   // text face
  w.u16(12);  // text size
  w.u16(0);
  for (int i = 0; i < 3; ++i) w.u16(0);       // text colour: black
  for (int i = 0; i < 3; ++i) w.u16(0xFFFF);  // background: white
  w.u8(static_cast<std::uint8_t>(fontLen));
  w.bytes({reinterpret_cast<const std::uint8_t*>(kFont), fontLen});
  return RawAtom{T("gmhd"), w.take()};
}

// The same gmin as in the timecode header, with no type-specific atom after it.
RawAtom MakeBaseMediaHeader() {
  ByteWriter w;
  writeGmin(w);
  return RawAtom{T("gmhd"), w.take()};
}

}  // namespace qt::engine
