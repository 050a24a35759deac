/*
 * Converts between a tref payload and its groups: each child atom's type is the reference type,
 * and its payload is a run of 32-bit track IDs.
 */
#include "platform/quicktime/atoms/track_reference_atom.h"

namespace qt::engine {

Status TrackReferenceAtom::parse(ByteReader& r) {
  groups.clear();
  while (r.ok() && r.remaining() > 0) {
    AtomHeader h;
    ByteReader p;
    if (Status s = ReadChild(r, &h, &p); !s) return s;
    if (p.remaining() % 4 != 0) return Fail(Error::trailingBytes, "tref/" + FourCCText(h.type));
    Group g;
    g.refType = h.type;
    g.trackIDs.reserve(p.remaining() / 4);
    while (p.remaining() >= 4) g.trackIDs.push_back(p.u32());
    groups.push_back(std::move(g));
  }
  return Ok();
}

std::uint64_t TrackReferenceAtom::payloadSize() const {
  std::uint64_t n = 0;
  // Must match what writePayload emits, 8 header bytes a group and 4 an ID: groups of 1 and 3 IDs
  // give 12 + 20 = 32.
  for (const auto& g : groups) n += 8 + 4 * g.trackIDs.size();
  return n;
}

void TrackReferenceAtom::writePayload(ByteWriter& w) const {
  for (const auto& g : groups) {
    WriteAtomHeader(w, g.refType, 4 * g.trackIDs.size());
    for (auto id : g.trackIDs) w.u32(id);
  }
}

}  // namespace qt::engine
