#pragma once
// Fields whose width a full atom's version sets: the creation and modification times and durations
// of the movie, track and media headers, an edit's duration and media time, a fragment's decode
// time. Version 0 stores them in 32 bits, version 1 in 64; a version above 1 is unknown and refused,
// naming the atom. One reading of the version and one choice of it when writing, for every such atom.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

// How wide an atom's versioned fields are.
struct VersionedWidth {
  bool wide = false;  // version 1: 64-bit fields

  std::uint8_t version() const { return wide ? 1 : 0; }
  std::uint64_t bytes() const { return wide ? 8 : 4; }
  std::uint64_t read(ByteReader& r) const { return wide ? r.u64() : r.u32(); }
  std::int64_t readSigned(ByteReader& r) const { return wide ? r.i64() : std::int64_t{r.i32()}; }
  void write(ByteWriter& w, std::uint64_t v) const {
    if (wide)
      w.u64(v);
    else
      w.u32(static_cast<std::uint32_t>(v));
  }
  void writeSigned(ByteWriter& w, std::int64_t v) const {
    if (wide)
      w.i64(v);
    else
      w.i32(static_cast<std::int32_t>(v));
  }
};

// Reads the full header of the atom `where` and gives the width its version sets.
inline Status ReadVersionedHeader(ByteReader& r, FullHeader& full, const char* where, VersionedWidth& width) {
  full.read(r);
  if (full.version > 1) return Fail(Error::badVersion, where, std::to_string(full.version));
  width.wide = full.version == 1;
  return Ok();
}

// Whether any of these values needs version 1's 64 bits.
inline bool NeedsWideFields(std::initializer_list<std::uint64_t> values) {
  for (const std::uint64_t v : values)
    if (v > std::numeric_limits<std::uint32_t>::max()) return true;
  return false;
}

// Writes a full header with the version that `width` needs and the given flags.
inline void WriteVersionedHeader(ByteWriter& w, VersionedWidth width, std::uint32_t flags) {
  FullHeader{width.version(), flags}.write(w);
}

}  // namespace qt::engine
