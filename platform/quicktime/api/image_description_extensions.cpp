// Image description extensions on a description handle in the in-memory layout: the 86-byte
// ImageDescription in host order, an inline colour table when clutID is 0, then the extension atoms
// (big-endian size and type, size >= 8) up to idSize. A description comes from an untrusted file, so
// the walk stops at the first atom that does not fit and never reads past the handle. These calls
// return their status and leave GetMoviesError() alone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/io/byte_reader.h"

namespace qt {
namespace {

using engine::LoadBE16;
using engine::LoadBE32;
using engine::StoreBE32;

constexpr std::size_t kFixedPart = sizeof(ImageDescription);
constexpr std::size_t kAtomHeader = 8;
constexpr std::size_t kColorTableHeader = 8;  // seed u32, flags u16, size u16 (entries - 1)
constexpr std::size_t kColorTableEntry = 8;

struct ExtensionAtom {
  std::size_t offset = 0;  // of the atom header within the handle
  std::size_t size = 0;    // header included
  OSType type = 0;
};

// The bounds of a description's extension list.
struct ExtensionArea {
  std::size_t first = kFixedPart;  // where the first atom would start
  std::size_t limit = kFixedPart;  // idSize, bounded by the handle
};

std::int32_t loadIdSize(const HandleBlock& h) {
  std::int32_t v;
  std::memcpy(&v, h.data() + offsetof(ImageDescription, idSize), sizeof v);
  return v;
}

void storeIdSize(HandleBlock& h, std::size_t idSize) {
  const auto v = static_cast<std::int32_t>(idSize);
  std::memcpy(h.data() + offsetof(ImageDescription, idSize), &v, sizeof v);
}

bool usable(Handle desc) { return desc != nullptr && desc->size() >= kFixedPart; }

ExtensionArea extensionArea(const HandleBlock& h) {
  ExtensionArea area;
  const std::uint8_t* p = h.data();
  const std::int32_t idSize = loadIdSize(h);
  // Bytes past idSize are not the description's; an idSize past the handle is cut to it.
  std::size_t limit = h.size();
  if (idSize >= 0 && static_cast<std::size_t>(idSize) < limit) limit = static_cast<std::size_t>(idSize);
  if (limit < kFixedPart) limit = kFixedPart;
  area.limit = limit;
  area.first = kFixedPart;

  std::int16_t clutID;
  std::memcpy(&clutID, p + offsetof(ImageDescription, clutID), sizeof clutID);
  if (clutID != 0) return area;
  // A colour table that does not fit leaves no room for extensions.
  area.first = limit;
  if (limit - kFixedPart < kColorTableHeader) return area;
  // The entry count is kept as count - 1 in a signed 16-bit field: -1 is an empty table.
  const int entries = static_cast<std::int16_t>(LoadBE16(p + kFixedPart + 6)) + 1;
  if (entries < 0) return area;
  const std::size_t tableSize = kColorTableHeader + static_cast<std::size_t>(entries) * kColorTableEntry;
  if (tableSize <= limit - kFixedPart) area.first = kFixedPart + tableSize;
  return area;
}

// Steps through the whole atoms of the extension list. It stops at the first atom that does not
// fit (size below 8 or past idSize): nothing after damage counts. A 4-byte zero terminator, or
// nothing, may follow the last atom; the walk stops there too.
class ExtensionWalk {
 public:
  explicit ExtensionWalk(const HandleBlock& h) : bytes_(h.data()), area_(extensionArea(h)), pos_(area_.first) {}

  bool next(ExtensionAtom* atom) {
    if (area_.limit - pos_ < kAtomHeader) return false;
    const std::uint32_t size = LoadBE32(bytes_ + pos_);
    if (size < kAtomHeader || size > area_.limit - pos_) return false;
    *atom = {pos_, size, LoadBE32(bytes_ + pos_ + 4)};
    pos_ += size;
    return true;
  }
  // The index-th (from 1) atom of a type.
  bool find(OSType type, long index, ExtensionAtom* atom) {
    if (index < 1) return false;
    long seen = 0;
    while (next(atom)) {
      if (atom->type == type && ++seen == index) return true;
    }
    return false;
  }
  void toEnd() {
    ExtensionAtom a;
    while (next(&a)) {
    }
  }
  // Just past the last whole atom reached: where a new one goes.
  std::size_t position() const { return pos_; }
  std::size_t limit() const { return area_.limit; }

 private:
  const std::uint8_t* bytes_;
  ExtensionArea area_;
  std::size_t pos_;
};

}  // namespace

OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, OSType idType, long* count) {
  if (count == nullptr || !usable(desc)) return paramErr;
  long n = 0;
  ExtensionWalk walk(*desc);
  for (ExtensionAtom a; walk.next(&a);) {
    if (a.type == idType) ++n;
  }
  *count = n;
  return noErr;
}

OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, OwnedHandle* extension, OSType idType, long index) {
  if (extension == nullptr || !usable(desc)) return paramErr;
  ExtensionAtom atom;
  if (!ExtensionWalk(*desc).find(idType, index, &atom)) return codecExtensionNotFoundErr;
  OwnedHandle copy = NewHandleFromBytes(desc->data() + atom.offset + kAtomHeader, atom.size - kAtomHeader);
  if (!copy) return memFullErr;
  *extension = std::move(copy);
  return noErr;
}

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType) {
  if (extension == nullptr || !usable(desc)) return paramErr;
  ExtensionWalk walk(*desc);
  walk.toEnd();
  const std::size_t at = walk.position();
  const std::size_t limit = walk.limit();
  const std::size_t dataSize = extension->size();
  const std::size_t oldSize = desc->size();
  // The atom size and the new idSize are both signed 32-bit.
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (dataSize > kMax - kAtomHeader || limit > kMax - kAtomHeader - dataSize) return paramErr;
  const std::size_t atomSize = kAtomHeader + dataSize;

  // Copied first: growing the description may move it, and the data may be the description itself.
  OwnedHandle data = NewHandleFromBytes(extension->data(), dataSize);
  if (!data) return memFullErr;
  // The new atom goes right after the last whole one, ahead of a terminator or damage, so that a
  // walk reaches it; everything after that point moves up, nothing is dropped.
  const OSErr err = desc->resize(oldSize + atomSize);
  if (err != noErr) return err;
  std::uint8_t* p = desc->data();
  std::memmove(p + at + atomSize, p + at, oldSize - at);
  StoreBE32(p + at, static_cast<std::uint32_t>(atomSize));
  StoreBE32(p + at + 4, idType);
  if (dataSize > 0) std::memcpy(p + at + kAtomHeader, data->data(), dataSize);
  storeIdSize(*desc, limit + atomSize);
  return noErr;
}

OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, OSType idType, long index) {
  if (!usable(desc)) return paramErr;
  ExtensionWalk walk(*desc);
  ExtensionAtom atom;
  if (!walk.find(idType, index, &atom)) return codecExtensionNotFoundErr;
  const std::size_t oldSize = desc->size();
  std::uint8_t* p = desc->data();
  std::memmove(p + atom.offset, p + atom.offset + atom.size, oldSize - atom.offset - atom.size);
  storeIdSize(*desc, walk.limit() - atom.size);
  return desc->resize(oldSize - atom.size);  // shrinking never moves the block
}

}  // namespace qt
