/*
 * Reads an edit list into entries and writes it back. parse() picks 32- or 64-bit fields by the
 * stored version, while writePayload() ignores that version and asks wide() which one the current
 * values need. payloadSize() asks wide() too, so the size and the bytes written agree.
 */
#include "platform/quicktime/atoms/edit_list_atom.h"

#include <limits>

namespace qt::engine {

Status EditListAtom::parse(ByteReader& r) {
  full.read(r);
  if (full.version > 1) return Fail(Error::badVersion, "elst", std::to_string(full.version));
  const std::uint32_t count = r.u32();
  const bool v1 = full.version == 1;
  if (!r.ok()) return Fail(Error::truncated, "elst");
  if (!r.fits(count, v1 ? 20 : 12))
    return Fail(Error::countExceedsAtom, "elst", std::to_string(count) + " entries");
  entries.resize(count);
  for (auto& e : entries) {
    e.trackDuration = v1 ? r.u64() : r.u32();
    e.mediaTime = v1 ? r.i64() : r.i32();
    e.mediaRate = r.i32();
    if (e.mediaTime < -1) return Fail(Error::badEditList, "elst", "media time " + std::to_string(e.mediaTime));
  }
  return Ok();
}

// One value beyond the 32-bit range moves the whole list to 20-byte entries: three edits then take
// 8 + 60 bytes instead of 8 + 36.
bool EditListAtom::wide() const {
  for (const auto& e : entries)
    if (e.trackDuration > std::numeric_limits<std::uint32_t>::max() ||
        e.mediaTime > std::numeric_limits<std::int32_t>::max())
      return true;
  return false;
}

void EditListAtom::writePayload(ByteWriter& w) const {
  const bool v1 = wide();
  FullHeader{static_cast<std::uint8_t>(v1 ? 1 : 0), 0}.write(w);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    if (v1) {
      w.u64(e.trackDuration);
      w.i64(e.mediaTime);
    } else {
      w.u32(static_cast<std::uint32_t>(e.trackDuration));
      w.i32(static_cast<std::int32_t>(e.mediaTime));
    }
    w.i32(e.mediaRate);
  }
}

}  // namespace qt::engine
