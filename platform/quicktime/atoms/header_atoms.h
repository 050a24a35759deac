// The header atoms of a movie, a track and a media (mvhd, tkhd, mdhd), and the file type atom.
// Version 1 (64-bit times) is read; a header is written as version 1 only when a value needs it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

using Matrix = std::array<std::int32_t, 9>;  // a b u c d v x y w; 16.16 except u v w (2.30)
inline constexpr Matrix kIdentityMatrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};

struct FileTypeAtom {
  OSType majorBrand = FOUR_CHAR_CODE("qt  ");
  std::uint32_t minorVersion = 0x200;
  std::vector<OSType> compatible{FOUR_CHAR_CODE("qt  ")};

  OSType type() const { return FOUR_CHAR_CODE("ftyp"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + 4 * compatible.size(); }
  void writePayload(ByteWriter& w) const;
};

struct MovieHeaderAtom {
  FullHeader full;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint32_t timeScale = 600;
  std::uint64_t duration = 0;
  std::int32_t preferredRate = 0x10000;
  std::int16_t preferredVolume = 0x100;
  Matrix matrix = kIdentityMatrix;
  std::uint32_t previewTime = 0, previewDuration = 0, posterTime = 0;
  std::uint32_t selectionTime = 0, selectionDuration = 0, currentTime = 0;
  std::uint32_t nextTrackID = 1;

  OSType type() const { return FOUR_CHAR_CODE("mvhd"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return wide() ? 112 : 100; }
  void writePayload(ByteWriter& w) const;
  bool wide() const;
};

struct TrackHeaderAtom {
  FullHeader full{0, 0xF};  // enabled, in movie, in preview, in poster
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint32_t trackID = 0;
  std::uint64_t duration = 0;
  std::int16_t layer = 0;
  std::int16_t alternateGroup = 0;
  std::int16_t volume = 0;
  Matrix matrix = kIdentityMatrix;
  Fixed width = 0;
  Fixed height = 0;

  static constexpr std::uint32_t kEnabled = 0x1;

  OSType type() const { return FOUR_CHAR_CODE("tkhd"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return wide() ? 96 : 84; }
  void writePayload(ByteWriter& w) const;
  bool wide() const;
};

struct MediaHeaderAtom {
  FullHeader full;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint32_t timeScale = 600;
  std::uint64_t duration = 0;
  std::uint16_t language = 0;
  std::uint16_t quality = 0;

  OSType type() const { return FOUR_CHAR_CODE("mdhd"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return wide() ? 36 : 24; }
  void writePayload(ByteWriter& w) const;
  bool wide() const;
};

// hdlr: in mdia the media handler (mhlr + media type), in minf the data handler (dhlr + alis/url).
struct HandlerAtom {
  FullHeader full;
  OSType componentType = 0;
  OSType componentSubtype = 0;
  OSType manufacturer = 0;
  std::uint32_t componentFlags = 0;
  std::uint32_t componentFlagsMask = 0;
  std::vector<std::uint8_t> nameBytes;  // as stored: counted (QuickTime) or NUL-ended (ISO)

  OSType type() const { return FOUR_CHAR_CODE("hdlr"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 24 + nameBytes.size(); }
  void writePayload(ByteWriter& w) const;
  std::string name() const;
  void setName(const std::string& counted);  // stored as a counted string
};

}  // namespace qt::engine
