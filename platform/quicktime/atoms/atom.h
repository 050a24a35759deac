// The atom level's common pieces: four-character codes, the one header reader (sizes 0 and 1
// handled here and nowhere else), raw atoms kept as bytes, and the size/write helpers every typed
// atom shares. Each typed atom is a struct with type(), parse(payload), payloadSize() and
// writePayload(), side by side, so reading and writing mirror each other.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/quicktime/core/error.h"
#include "platform/quicktime/core/types.h"
#include "platform/quicktime/io/byte_reader.h"
#include "platform/quicktime/io/byte_writer.h"

namespace qt::engine {

// Deeper nesting than this is hostile; real movies nest about seven levels.
inline constexpr int kMaxAtomDepth = 24;

std::string FourCCText(OSType t);  // "stsz"; non-printable bytes as '?'

struct AtomHeader {
  OSType type = 0;
  std::uint32_t headerSize = 8;  // 8, or 16 with a 64-bit size
  std::uint64_t payloadSize = 0;
  bool toEnd = false;  // size 0: ran to the end of what contained it
};

// Reads an atom header from `head` (the first bytes of the atom: at least 8, or 16 when that many
// are available). `available` is how many bytes the atom may span, counted from its first byte, up
// to the end of its parent (or the file). Size 0 is accepted only when allowToEnd.
Status ParseAtomHeader(std::span<const std::uint8_t> head, std::uint64_t available, bool allowToEnd,
                       AtomHeader* out);
// Reads the next child's header from a parent's payload reader and gives a reader over the child's
// payload; the parent reader steps over the child.
Status ReadChild(ByteReader& parent, AtomHeader* header, ByteReader* payload);

std::uint32_t HeaderSizeFor(std::uint64_t payloadSize);
void WriteAtomHeader(ByteWriter& w, OSType type, std::uint64_t payloadSize);

// An atom this engine does not interpret (or does not need to change), kept as read.
struct RawAtom {
  OSType type_ = 0;
  std::vector<std::uint8_t> payload;

  OSType type() const { return type_; }
  Status parse(ByteReader& r) {
    auto b = r.rest();
    payload.assign(b.begin(), b.end());
    r.skip(b.size());
    return Ok();
  }
  std::uint64_t payloadSize() const { return payload.size(); }
  void writePayload(ByteWriter& w) const { w.bytes(payload); }
};

// Version and flags, the first four bytes of every full atom.
struct FullHeader {
  std::uint8_t version = 0;
  std::uint32_t flags = 0;
  void read(ByteReader& r) {
    version = r.u8();
    flags = r.u24();
  }
  void write(ByteWriter& w) const {
    w.u8(version);
    w.u24(flags);
  }
};

template <class A>
std::uint64_t AtomSize(const A& a) {
  const std::uint64_t p = a.payloadSize();
  return HeaderSizeFor(p) + p;
}

template <class A>
void WriteAtom(ByteWriter& w, const A& a) {
  WriteAtomHeader(w, a.type(), a.payloadSize());
  a.writePayload(w);
}

// Parses a typed atom from a child payload and insists every byte was consumed.
template <class A>
Status ParseWhole(A& a, ByteReader& payload, OSType type) {
  if (Status s = a.parse(payload); !s) return s;
  if (!payload.ok()) return Fail(Error::truncated, FourCCText(type));
  if (payload.remaining() != 0)
    return Fail(Error::trailingBytes, FourCCText(type), std::to_string(payload.remaining()) + " bytes");
  return Ok();
}

}  // namespace qt::engine
