/*
 * Finds, replaces or removes the 'name' item in the user data of a timecode description. Both
 * public functions first have Items() walk and check the whole item list, then work from the
 * offsets and sizes it returns. An item's size counts its own 8-byte header. A failure is told
 * through *problem together with an empty result.
 */
#include "platform/quicktime/atoms/timecode_source_name.h"

#include "platform/quicktime/io/byte_reader.h"

namespace qt::engine {
namespace {

constexpr std::uint32_t kNameType = 0x6E616D65;  // 'name'

struct Item {
  std::size_t offset = 0;  // from the description's start
  std::size_t size = 0;
  std::uint32_t type = 0;
};

// The user data's items; a size of 0 (or fewer than 8 bytes left) ends them, as QuickTime reads it.
std::optional<std::vector<Item>> Items(std::span<const std::uint8_t> d, std::string* problem) {
  std::vector<Item> items;
  std::size_t at = kTimeCodeUserDataOffset;
  // A description shorter than the fixed part never enters the loop and simply has no items.
  while (at + 8 <= d.size()) {
    ByteReader r(d.subspan(at));
    const std::uint32_t size = r.u32();
    const std::uint32_t type = r.u32();
    // Must come before the size check, which would otherwise report the end marker as a bad item.
    if (size == 0) break;
    // Comparing with what is left cannot wrap, since at is at most d.size() - 8 here. The minimum
    // of 8 also makes each pass move forward.
    if (size < 8 || size > d.size() - at) {
      *problem = "timecode description: user data item of " + std::to_string(size) + " bytes at offset " +
                 std::to_string(at) + " in " + std::to_string(d.size());
      return std::nullopt;
    }
    items.push_back({at, size, type});
    at += size;
  }
  return items;
}

}  // namespace

// An empty result means either no name or bad data. Only bad data writes *problem, and nothing
// here clears it, so pass it in empty to tell the two apart. The first 'name' item wins.
std::optional<std::string> TimeCodeSourceName(std::span<const std::uint8_t> description, std::string* problem) {
  const auto items = Items(description, problem);
  if (!items) return std::nullopt;
  for (const Item& item : *items) {
    if (item.type != kNameType) continue;
    // Items() has ensured a size of at least 8, so the subtraction cannot wrap. The reader ends
    // with the item, so a text length that is too large fails instead of running into the next
    // item.
    ByteReader r(description.subspan(item.offset + 8, item.size - 8));
    const std::uint16_t length = r.u16();
    (void)r.u16();  // language
    const auto text = r.bytes(length);
    if (!r.ok()) {
      *problem = "timecode description: name of " + std::to_string(length) + " bytes in an item of " +
                 std::to_string(item.size);
      return std::nullopt;
    }
    return std::string(text.begin(), text.end());
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> WithTimeCodeSourceName(std::span<const std::uint8_t> description,
                                                                const std::string& name, std::string* problem) {
  // The fixed part is copied whole below, and Items() would accept a shorter description as one
  // without items.
  if (description.size() < kTimeCodeUserDataOffset) {
    *problem = "timecode description of " + std::to_string(description.size()) + " bytes";
    return std::nullopt;
  }
  // Keeps the text length within its 16-bit field, and the whole item, 12 bytes more, within
  // 65535.
  if (name.size() > 0xFFFF - 12) {
    *problem = "a reel name of " + std::to_string(name.size()) + " bytes";
    return std::nullopt;
  }
  const auto items = Items(description, problem);
  if (!items) return std::nullopt;
  std::vector<std::uint8_t> out(description.begin(), description.begin() + kTimeCodeUserDataOffset);
  // The name first: ffmpeg reads a reel name only from the first item.
  if (!name.empty()) {
    // For "A001" the size is 12 + 4 = 16, stored as 0 0 0 16, and the text length as 0 4.
    const std::uint32_t size = static_cast<std::uint32_t>(12 + name.size());
    const std::uint8_t head[12] = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                   static_cast<std::uint8_t>(size >> 8),  static_cast<std::uint8_t>(size),
                                   'n', 'a', 'm', 'e',
                                   static_cast<std::uint8_t>(name.size() >> 8), static_cast<std::uint8_t>(name.size()),
                                   0, 0};
    out.insert(out.end(), head, head + 12);
    out.insert(out.end(), name.begin(), name.end());
  }
  // Drops every old 'name' item, not just the first. A closing size of 0 and whatever follows it
  // are not carried over.
  for (const Item& item : *items) {
    if (item.type == kNameType) continue;
    out.insert(out.end(), description.begin() + static_cast<std::ptrdiff_t>(item.offset),
               description.begin() + static_cast<std::ptrdiff_t>(item.offset + item.size));
  }
  return out;
}

}  // namespace qt::engine
