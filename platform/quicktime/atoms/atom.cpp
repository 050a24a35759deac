/*
 * Reads and writes the size and type that begin an atom. ReadChild takes the next atom from a
 * parent's reader and relies on ParseAtomHeader to hold its size to the bytes the parent has left.
 * When writing, HeaderSizeFor alone chooses between the short and long header, so sizes counted
 * beforehand agree with what WriteAtomHeader puts out.
 */
#include "platform/quicktime/atoms/atom.h"

#include <limits>

namespace qt::engine {

std::string FourCCText(OSType t) {
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(t >> (24 - 8 * i));
    if (c >= 0x20 && c < 0x7f) s[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return s;
}

Status ParseAtomHeader(std::span<const std::uint8_t> head, std::uint64_t available, bool allowToEnd,
                       AtomHeader* out) {
  if (head.size() < 8 || available < 8) return Fail(Error::truncated, "atom header", "fewer than 8 bytes");
  const std::uint32_t size32 = LoadBE32(head.data());
  AtomHeader h;
  h.type = LoadBE32(head.data() + 4);
  const std::string where = FourCCText(h.type);
  std::uint64_t total = size32;
  if (size32 == 1) {
    if (head.size() < 16 || available < 16) return Fail(Error::truncated, where, "64-bit size cut off");
    total = (static_cast<std::uint64_t>(LoadBE32(head.data() + 8)) << 32) | LoadBE32(head.data() + 12);
    h.headerSize = 16;
    if (total < 16) return Fail(Error::largeSizeTooSmall, where, std::to_string(total));
  } else if (size32 == 0) {
    if (!allowToEnd) return Fail(Error::atomSizeZeroNested, where);
    total = available;
    h.toEnd = true;
  } else if (size32 < 8) {
    return Fail(Error::atomSizeTooSmall, where, std::to_string(size32));
  }
  if (total > available)
    return Fail(Error::atomExceedsParent, where, std::to_string(total) + " > " + std::to_string(available));
  // Cannot wrap: each branch above has made total at least headerSize.
  h.payloadSize = total - h.headerSize;
  *out = h;
  return Ok();
}

Status ReadChild(ByteReader& parent, AtomHeader* header, ByteReader* payload) {
  const auto rest = parent.rest();
  if (Status s = ParseAtomHeader(rest.first(rest.size() < 16 ? rest.size() : 16), rest.size(), false, header); !s)
    return s;
  // The header and payload are known to fit in the parent by now, so neither step runs past its
  // end.
  parent.skip(header->headerSize);
  *payload = parent.sub(static_cast<std::size_t>(header->payloadSize));
  return Ok();
}

std::uint32_t HeaderSizeFor(std::uint64_t payloadSize) {
  // The limit includes the header: a payload of 4294967287 bytes makes 4294967295 and still takes
  // 8, one byte more takes 16.
  return payloadSize + 8 > std::numeric_limits<std::uint32_t>::max() ? 16 : 8;
}

void WriteAtomHeader(ByteWriter& w, OSType type, std::uint64_t payloadSize) {
  if (HeaderSizeFor(payloadSize) == 16) {
    w.u32(1);
    w.u32(type);
    w.u64(payloadSize + 16);
  } else {
    w.u32(static_cast<std::uint32_t>(payloadSize + 8));
    w.u32(type);
  }
}

}  // namespace qt::engine
