/*
 * Reads and writes a track's edit list, whose times are all 32-bit or all 64-bit; reading takes
 * the width from the header, writing picks it from the values.
 */
#include "platform/quicktime/atoms/edit_list_atom.h"

#include <limits>

#include "platform/quicktime/atoms/versioned_fields.h"

namespace qt::engine {

Status EditListAtom::parse(ByteReader& r) {
  VersionedWidth width;
  if (Status s = ReadVersionedHeader(r, full, "elst", width); !s) return s;
  const std::uint32_t count = r.u32();
  if (!r.ok()) return Fail(Error::truncated, "elst");
  // Checked before resize, so a false count cannot claim memory: an entry takes 12 bytes, or 20
  // when wide.
  if (!r.fits(count, 2 * width.bytes() + 4))
    return Fail(Error::countExceedsAtom, "elst", std::to_string(count) + " entries");
  entries.resize(count);
  for (auto& e : entries) {
    e.trackDuration = width.read(r);
    e.mediaTime = width.readSigned(r);
    e.mediaRate = r.i32();
    if (e.mediaTime < -1) return Fail(Error::badEditList, "elst", "media time " + std::to_string(e.mediaTime));
  }
  return Ok();
}

bool EditListAtom::wide() const {
  for (const auto& e : entries)
    if (e.trackDuration > std::numeric_limits<std::uint32_t>::max() ||
        e.mediaTime > std::numeric_limits<std::int32_t>::max())
      return true;
  return false;
}

void EditListAtom::writePayload(ByteWriter& w) const {
  // payloadSize() also asks wide(), so size and content agree. One large value widens every entry,
  // and the version read plays no part.
  const VersionedWidth width{wide()};
  WriteVersionedHeader(w, width, 0);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    width.write(w, e.trackDuration);
    width.writeSigned(w, e.mediaTime);
    w.i32(e.mediaRate);
  }
}

}  // namespace qt::engine
