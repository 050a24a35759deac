/*
 * Reads and writes a counted list of data references, each an atom of its own whose version and
 * flags are split off and whose remaining bytes are kept uninterpreted.
 */
#include "platform/quicktime/atoms/data_reference_atom.h"

namespace qt::engine {

Status DataReferenceAtom::parse(ByteReader& r) {
  full.read(r);
  const std::uint32_t count = r.u32();
  if (!r.ok()) return Fail(Error::truncated, "dref");
  // An entry takes at least 12 bytes, 8 of header and 4 of version and flags. Testing the count
  // before reserve keeps a false one from asking for a huge allocation.
  if (!r.fits(count, 12)) return Fail(Error::countExceedsAtom, "dref", std::to_string(count) + " entries");
  entries.clear();
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    AtomHeader h;
    ByteReader p;
    if (Status s = ReadChild(r, &h, &p); !s) return s;
    Entry e;
    e.type = h.type;
    e.version = p.u8();
    e.flags = p.u24();
    if (!p.ok()) return Fail(Error::truncated, "dref/" + FourCCText(h.type));
    auto rest = p.bytes(p.remaining());
    e.data.assign(rest.begin(), rest.end());
    entries.push_back(std::move(e));
  }
  // Some writers pad the atom; what follows the entries is not ours to interpret.
  r.skip(r.remaining());
  return Ok();
}

std::uint64_t DataReferenceAtom::payloadSize() const {
  std::uint64_t n = 8;
  // The same 12 bytes per entry, after 8 for the list's version, flags and count.
  for (const auto& e : entries) n += 12 + e.data.size();
  return n;
}

void DataReferenceAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    WriteAtomHeader(w, e.type, 4 + e.data.size());
    w.u8(e.version);
    w.u24(e.flags);
    w.bytes(e.data);
  }
}

}  // namespace qt::engine
