/*
 * Compares two DPX headers byte by byte and turns the result into a phrase for a message. A first
 * pass marks the differing bytes outside the creation time; a second walks a table of named header
 * regions and adds the name of each region holding a marked byte that no earlier region has
 * claimed. The time code is the one region told with both values, as labels at the frame rate of
 * the expected header. What no region covers is told by its offset. Nothing is kept between calls
 * but the table.
 */
#include "translator/header_difference.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/foundation/byte_order.h"
#include "timecode/timecode.h"

namespace translator {
namespace {

// A stretch of header bytes and the words it is reported with. Offsets count from the start of
// DPXHeader, so they index the raw header bytes directly.
struct Region {
  const char* name;
  std::size_t offset;
  std::size_t size;
};

// Takes offset and size from the struct itself, so an entry follows its field if the layout
// changes. Entries that span several fields or part of a record are written out by hand instead.
#define M2D_FIELD(name, record, field)                                                                                \
  Region {                                                                                                            \
    name, offsetof(DPXHeader, record) + offsetof(decltype(DPXHeader::record), field), sizeof(DPXHeader::record.field) \
  }

constexpr std::size_t kElements = offsetof(DPXHeader, imageInfo) + offsetof(DPXImageInfoHeader, imageElement);
constexpr std::size_t kElementSize = sizeof(DPXImageElementHeader);
constexpr std::size_t kTimeCode = offsetof(DPXHeader, videoInfo) + offsetof(DPXVideoInfoHeader, timeCode);
constexpr std::size_t kFrameRate = offsetof(DPXHeader, filmInfo) + offsetof(DPXFilmInfoHeader, frameRate);

// The fields a user may want named, in file order; bytes outside them are named by their offset.
const std::vector<Region>& Regions() {
  // Order matters: a narrow field stands before the record that contains it. When the frame rate
  // alone differs, "frame rate" claims its bytes and "film information" stays silent; when the
  // slate differs too, both are named.
  static const std::vector<Region> regions = {
      M2D_FIELD("magic number (byte order)", fileInfo, magicNumber),
      M2D_FIELD("image data offset", fileInfo, imageDataOffset),
      M2D_FIELD("header version", fileInfo, headerVersion),
      M2D_FIELD("file size", fileInfo, fileSize),
      M2D_FIELD("ditto key", fileInfo, dittoKey),
      {"header lengths", offsetof(DPXHeader, fileInfo) + offsetof(DPXFileInfoHeader, genericHeaderLength), 12},
      M2D_FIELD("file name", fileInfo, filename),
      M2D_FIELD("creator", fileInfo, creator),
      M2D_FIELD("project name", fileInfo, projectName),
      M2D_FIELD("copyright", fileInfo, copyright),
      M2D_FIELD("encryption key", fileInfo, encryptionKey),
      M2D_FIELD("orientation", imageInfo, orientation),
      M2D_FIELD("number of image elements", imageInfo, numImageElements),
      M2D_FIELD("pixels per line", imageInfo, pixelsPerLine),
      M2D_FIELD("lines per image element", imageInfo, numLines),
      {"image element 1's data form", kElements, offsetof(DPXImageElementHeader, offset)},
      {"image element 1's data offset", kElements + offsetof(DPXImageElementHeader, offset), 4},
      {"image element 1's padding", kElements + offsetof(DPXImageElementHeader, lineEndPadding), 8},
      {"image element 1's description", kElements + offsetof(DPXImageElementHeader, description), 32},
      {"image elements 2 to 8", kElements + kElementSize, 7 * kElementSize},
      {"source information", offsetof(DPXHeader, sourceInfo), sizeof(DPXImageSourceInfoHeader)},
      M2D_FIELD("frame rate", filmInfo, frameRate),
      {"film information", offsetof(DPXHeader, filmInfo), sizeof(DPXFilmInfoHeader)},
      M2D_FIELD("time code", videoInfo, timeCode),
      {"television information", kTimeCode + 4, sizeof(DPXVideoInfoHeader) - 4},
  };
  return regions;
}

#undef M2D_FIELD

// Half-open range: the first byte after the creation time is compared again.
bool inCreationTime(std::size_t at) {
  return at >= kCreationTimeOffset && at < kCreationTimeOffset + kCreationTimeSize;
}

// Reads bytes 01 02 03 04 as 0x01020304, or as 0x04030201 when the header is little-endian, on any
// host.
std::uint32_t load32(const std::uint8_t* p, bool littleEndian) {
  const std::uint32_t be = ns::LoadBE32(p);
  return littleEndian ? __builtin_bswap32(be) : be;
}

// A DPX time code word as its label at the header's frame rate (frame pairs above 30 labels a
// second, ';' for drop-frame); its eight digits when they are no label; "none" for all bits set.
std::string timeCodeText(std::uint32_t word, std::uint32_t labels) {
  if (word == timecode::kNoWord) return "none";
  if (const auto label = timecode::LabelOfWord(word, labels)) return label->text();
  // Eight hex digits, three colons and the closing NUL fill the 12 bytes exactly.
  char text[12];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", (word >> 24) & 0xFF, (word >> 16) & 0xFF, (word >> 8) & 0xFF,
                word & 0xFF);
  return text;
}

// Labels a second of the frame rate the written header holds; 0 when it holds none.
std::uint32_t labelsOf(std::span<const std::uint8_t> header, bool littleEndian) {
  const float rate = std::bit_cast<float>(load32(header.data() + kFrameRate, littleEndian));
  // Written as a negated range so that NaN, for which both comparisons are false, also ends here.
  if (!(rate > 0.0f && rate < 1000.0f)) return 0;  // undefined (NaN), none, or no video rate
  // Rounds to the nearest whole count: 23.976 gives 24 and 29.97 gives 30.
  return static_cast<std::uint32_t>(rate + 0.5f);
}

}  // namespace

std::optional<std::string> HeaderDifference(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> found,
                                            bool littleEndian) {
  // The passes below index `found` up to the expected size, so a shorter file has to leave here.
  // Bytes of `found` beyond that size are ignored.
  if (found.size() < expected.size()) {
    return "the file is " + std::to_string(found.size()) + " bytes, shorter than its " +
           std::to_string(expected.size()) + "-byte header";
  }
  std::vector<bool> differs(expected.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!inCreationTime(i) && expected[i] != found[i]) differs[i] = any = true;
  }
  if (!any) return std::nullopt;

  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  std::vector<bool> named(expected.size(), false);
  for (const Region& r : Regions()) {
    // A region that does not fit in `expected` is passed over; its differing bytes can still be
    // told by offset at the end.
    if (r.offset + r.size > expected.size()) continue;
    bool regionDiffers = false;
    for (std::size_t i = r.offset; i < r.offset + r.size; ++i) {
      // A byte a narrower field before it has named already is not named again by its record.
      if (differs[i] && !named[i]) regionDiffers = true;
    }
    if (!regionDiffers) continue;
    // Claims the whole region, equal bytes included, so that a later, wider region reports only
    // what lies outside it.
    for (std::size_t i = r.offset; i < r.offset + r.size; ++i) named[i] = true;
    if (r.offset == kTimeCode) {
      // Both words are read at the expected header's rate, so a wrong frame rate in the file
      // cannot distort how its time code is shown.
      const std::uint32_t labels = labelsOf(expected, littleEndian);
      add(std::string(r.name) + " " + timeCodeText(load32(found.data() + kTimeCode, littleEndian), labels) +
          ", written " + timeCodeText(load32(expected.data() + kTimeCode, littleEndian), labels));
    } else {
      add(r.name);
    }
  }
  // One offset is enough to show that something else differs; the loop stops at the first so the
  // message stays short.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (differs[i] && !named[i]) {
      add("header byte " + std::to_string(i));
      break;
    }
  }
  return text;
}

}  // namespace translator
