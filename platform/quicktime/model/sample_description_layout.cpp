// Sample descriptions between their stored form (every field big-endian) and the form the C-style
// calls hand around (the fixed part in host order, everything after it as stored). Only the fixed
// part of the media type's description is converted: a video description's 86 bytes, a timecode
// description's 34, a sound description's 36, 52 or 72 by its version (an unknown version as 0),
// the 16-byte common head for every other type. A description too short for its
// fixed part converts to nothing (the caller reports it), so no caller ever reads a field that is
// not there.
#include <cstring>
#include <limits>

#include "platform/quicktime/core/sample_descriptions.h"
#include "platform/quicktime/io/byte_reader.h"
#include "platform/quicktime/model/movie.h"

namespace qt::engine {
namespace {

// A field of the fixed part: its offset and width (2, 4 or 8 bytes); bytes not listed (the name,
// reserved padding) are copied unchanged.
struct Field {
  std::size_t offset;
  std::size_t width;
};

constexpr Field kHeadFields[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}};

constexpr Field kImageFields[] = {
    {0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 4}, {24, 4},
    {28, 4}, {32, 2}, {34, 2}, {36, 4}, {40, 4}, {44, 4}, {48, 2}, {82, 2}, {84, 2},
};

// The stored timecode description ends its fixed part with the frame count and a reserved byte;
// what follows (srcReference in memory) is user data kept as stored.
constexpr Field kTimeCodeFields[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}};
constexpr std::size_t kTimeCodeStoredFixed = 34;

constexpr Field kSoundV0Fields[] = {{0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 2},
                                    {18, 2}, {20, 4}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 4}};
constexpr Field kSoundV1Fields[] = {{0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 4}, {24, 2},
                                    {26, 2}, {28, 2}, {30, 2}, {32, 4}, {36, 4}, {40, 4}, {44, 4}, {48, 4}};
constexpr Field kSoundV2Fields[] = {{0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 2}, {18, 2},
                                    {20, 4}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 4}, {36, 4},
                                    {40, 8}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}};
constexpr std::size_t kSoundVersionOffset = 16;

struct Layout {
  const Field* fields;
  std::size_t count;
  std::size_t fixed;     // bytes the fixed part needs
  std::size_t inMemory;  // minimum size of the in-memory form (the record's size)
};

// version: a sound description's version field (how it reads in the form being converted from).
Layout layoutFor(OSType mediaType, int version) {
  if (mediaType == SoundMediaType) {
    if (version == 1) return {kSoundV1Fields, std::size(kSoundV1Fields), kSoundDescriptionV1Size, kSoundDescriptionV1Size};
    if (version == 2) return {kSoundV2Fields, std::size(kSoundV2Fields), kSoundDescriptionV2Size, kSoundDescriptionV2Size};
    return {kSoundV0Fields, std::size(kSoundV0Fields), kSoundDescriptionV0Size, kSoundDescriptionV0Size};
  }
  if (mediaType == VideoMediaType)
    return {kImageFields, std::size(kImageFields), sizeof(ImageDescription), sizeof(ImageDescription)};
  if (mediaType == TimeCodeMediaType)
    return {kTimeCodeFields, std::size(kTimeCodeFields), kTimeCodeStoredFixed, sizeof(TimeCodeDescription)};
  return {kHeadFields, std::size(kHeadFields), sizeof(SampleDescription), sizeof(SampleDescription)};
}

void toHost(const Layout& l, std::uint8_t* p) {
  for (std::size_t i = 0; i < l.count; ++i) {
    std::uint8_t* f = p + l.fields[i].offset;
    if (l.fields[i].width == 8) {
      const std::uint64_t v = (std::uint64_t{LoadBE32(f)} << 32) | LoadBE32(f + 4);
      std::memcpy(f, &v, 8);
    } else if (l.fields[i].width == 4) {
      const std::uint32_t v = LoadBE32(f);
      std::memcpy(f, &v, 4);
    } else {
      const std::uint16_t v = LoadBE16(f);
      std::memcpy(f, &v, 2);
    }
  }
}

void toStored(const Layout& l, std::uint8_t* p) {
  for (std::size_t i = 0; i < l.count; ++i) {
    std::uint8_t* f = p + l.fields[i].offset;
    if (l.fields[i].width == 8) {
      std::uint64_t v;
      std::memcpy(&v, f, 8);
      StoreBE32(f, static_cast<std::uint32_t>(v >> 32));
      StoreBE32(f + 4, static_cast<std::uint32_t>(v));
    } else if (l.fields[i].width == 4) {
      std::uint32_t v;
      std::memcpy(&v, f, 4);
      StoreBE32(f, v);
    } else {
      std::uint16_t v;
      std::memcpy(&v, f, 2);
      StoreBE16(f, v);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> DescriptionToMemory(OSType mediaType, const std::vector<std::uint8_t>& stored) {
  const int version = stored.size() >= kSoundVersionOffset + 2
                          ? static_cast<std::int16_t>(LoadBE16(stored.data() + kSoundVersionOffset))
                          : 0;
  const Layout l = layoutFor(mediaType, version);
  if (stored.size() < l.fixed || stored.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return {};
  // A timecode description stored without user data still gets the record's srcReference field,
  // zero, so a caller may read the whole record.
  std::vector<std::uint8_t> memory(stored.size() < l.inMemory ? l.inMemory : stored.size(), 0);
  std::memcpy(memory.data(), stored.data(), stored.size());
  toHost(l, memory.data());
  // The size field tells the size of this form, which may have grown by the padding above.
  const auto size = static_cast<std::int32_t>(memory.size());
  std::memcpy(memory.data(), &size, sizeof size);
  return memory;
}

std::vector<std::uint8_t> DescriptionToStored(OSType mediaType, const std::uint8_t* memory, std::size_t size) {
  std::int16_t version = 0;
  if (memory != nullptr && size >= kSoundVersionOffset + 2) std::memcpy(&version, memory + kSoundVersionOffset, 2);
  const Layout l = layoutFor(mediaType, version);
  if (memory == nullptr || size < l.fixed) return {};
  // Bytes past the size field's value are not the description's (a handle may be larger); a size
  // field that is smaller than the fixed part or larger than the block is not trusted.
  std::int32_t declared;
  std::memcpy(&declared, memory, sizeof declared);
  std::size_t n = size;
  if (declared >= 0 && static_cast<std::size_t>(declared) >= l.fixed && static_cast<std::size_t>(declared) < size)
    n = static_cast<std::size_t>(declared);
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
  std::vector<std::uint8_t> stored(memory, memory + n);
  const auto sizeField = static_cast<std::uint32_t>(n);
  std::memcpy(stored.data(), &sizeField, sizeof sizeField);
  toStored(l, stored.data());
  return stored;
}

}  // namespace qt::engine
