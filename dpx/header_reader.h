// Reading the header of a DPX file that something else wrote: either byte order, every length and
// offset checked against the file before it is believed, and the result a plain DPXHeader in host
// order with what the reader decided beside it (byte order, where the image data lie).
//
// Writers differ in how much header they write: this program and most tools write the generic
// (1664 bytes) and industry (384 bytes) parts, ffmpeg only the generic part with the image data
// right after it. Without an industry part the film and television records read as undefined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/dpx/byte_order.h"

namespace dpx {

inline constexpr std::size_t kGenericHeaderSize = 1664;
inline constexpr std::size_t kIndustryHeaderSize = 384;

struct HeaderReading {
  // Host order. Image elements past numImageElements, and the film and television records of a
  // file without an industry header, hold the undefined values (all bits set, text zero).
  DPXHeader header{};
  ByteOrder byteOrder = ByteOrder::bigEndian;  // of the header's numeric fields
  bool hasIndustryHeader = false;              // the film and television records were in the file
  std::uint64_t fileSize = 0;                  // measured, not the header's claim (which must agree)
  std::uint64_t payloadOffset = 0;             // the image data: from here ...
  std::uint64_t payloadSize = 0;               // ... to the end of the file
};

// Reads a header from the first bytes of a file of `fileSize` bytes: `head` holds the first
// min(2048, fileSize) bytes. False, with the reason in *problem, when the bytes are no DPX header or
// the header disagrees with the file (a size that is not the file's, data outside it, a header part
// overlapping the image data, an impossible element count or frame size).
bool ReadHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize, HeaderReading* out, std::string* problem);

// The same for a file: its size and one read of its first 2048 bytes.
bool ReadHeaderFile(const std::string& path, HeaderReading* out, std::string* problem);

// The bytes of padding at the end of each row of an image element; its undefined marker, which
// writers that pad nothing use, as none.
inline DPX_U32 LineEndPaddingOf(const DPXImageElementHeader& e) {
  return e.lineEndPadding == 0xFFFFFFFF ? 0 : e.lineEndPadding;
}

}  // namespace dpx
