/*
 * Turns the first bytes of a DPX file into a host-order header and checks its claims against the
 * measured file size. ReadHeaderFile opens and measures the file and hands up to 2048 bytes to
 * ReadHeader, which takes the byte order from the magic number, converts, and then tests lengths,
 * offsets and counts. The first failed check ends the reading with a reason, and *out is written
 * only after the last one has passed.
 */
#include "dpx/header_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/foundation/byte_order.h"
#include "platform/foundation/file_descriptor.h"

namespace dpx {
namespace {

constexpr DPX_U32 kUndefined32 = 0xFFFFFFFF;

bool undefined(DPX_U32 v) { return v == kUndefined32; }

// Returns false so that a check can report and leave in one statement; a null problem drops the
// text.
bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

// The undefined values, for records the file did not hold.
void setUndefined(DPXImageElementHeader& e) {
  std::memset(&e, 0xFF, sizeof e);
  std::memset(e.description, 0, sizeof e.description);
}

void setUndefined(DPXFilmInfoHeader& f) {
  std::memset(&f, 0, sizeof f);
  f.framePosition = f.sequenceLength = f.heldCount = kUndefined32;
  // Set as bytes because the field is a float: assigning 0xFFFFFFFF would store the number
  // 4294967296, not the all-ones pattern.
  std::memset(&f.frameRate, 0xFF, sizeof f.frameRate);
  std::memset(&f.shutterAngle, 0xFF, sizeof f.shutterAngle);
}

void setUndefined(DPXVideoInfoHeader& v) {
  std::memset(&v, 0xFF, offsetof(DPXVideoInfoHeader, reserved));
  v.zero = 0;
  std::memset(v.reserved, 0, sizeof v.reserved);
}

}  // namespace

bool ReadHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize, HeaderReading* out, std::string* problem) {
  const std::string size = std::to_string(fileSize) + " bytes";
  if (fileSize < kGenericHeaderSize)
    return fail(problem, size + ", too short for a DPX header (" + std::to_string(kGenericHeaderSize) + " at least)");
  // A 1700-byte file must supply all 1700 bytes, a longer one at least its first 2048; this also
  // covers the magic number load and the copy below.
  if (head.size() < std::min<std::uint64_t>(fileSize, kDPXHeaderSize))
    return fail(problem, "only " + std::to_string(head.size()) + " bytes of the header were read");

  HeaderReading r;
  // Loaded big-endian on every host, so the value depends on the file alone: the bytes "SDPX" give
  // kDPXMagicNumber, "XPDS" the swapped one.
  const DPX_U32 magic = ns::LoadBE32(head.data());
  if (magic == kDPXMagicNumber)
    r.byteOrder = ByteOrder::bigEndian;
  else if (magic == kDPXMagicNumberSwapped)
    r.byteOrder = ByteOrder::littleEndian;
  else
    return fail(problem, "not a DPX file (no SDPX or XPDS at its start)");

  DPXHeader& h = r.header;
  std::memcpy(&h, head.data(), std::min(head.size(), sizeof h));
  const bool hostBig = std::endian::native == std::endian::big;
  // Every check below compares host-order values, so the conversion has to come first.
  if ((r.byteOrder == ByteOrder::bigEndian) != hostBig) FlipDPXHeaderEndianness(&h);

  const DPXFileInfoHeader& fi = h.fileInfo;
  const std::uint64_t dataOffset = fi.imageDataOffset;
  // An offset equal to the file size passes and gives an empty payload.
  if (dataOffset < kGenericHeaderSize || dataOffset > fileSize)
    return fail(problem,
                "image data offset " + std::to_string(dataOffset) + " outside the file's " + size + " past the header");
  // Zero and undefined both count as no claim about the size.
  if (fi.fileSize != 0 && !undefined(fi.fileSize) && fi.fileSize != fileSize)
    return fail(problem, "the header gives a file size of " + std::to_string(fi.fileSize) + " bytes, the file has " +
                             size + (fi.fileSize > fileSize ? " (cut short?)" : ""));
  if (fi.genericHeaderLength != 0 && !undefined(fi.genericHeaderLength) && fi.genericHeaderLength != kGenericHeaderSize)
    return fail(problem, "generic header length " + std::to_string(fi.genericHeaderLength) + " (not " +
                             std::to_string(kGenericHeaderSize) + ")");

  // An industry length left undefined counts as present when there is room for it before the data.
  const DPX_U32 industry = fi.industryHeaderLength;
  if (industry != 0 && !undefined(industry) && industry < kIndustryHeaderSize)
    return fail(problem, "industry header length " + std::to_string(industry) + " (0 or " +
                             std::to_string(kIndustryHeaderSize) + " at least)");
  r.hasIndustryHeader = undefined(industry) ? dataOffset >= kDPXHeaderSize : industry != 0;
  // With data at 2048, an undefined length counts as 384 bytes and 1664 + 384 just fits; with data
  // at 1664 it counts as none. The sums are 64-bit, so a huge user length cannot wrap past the
  // overlap check.
  const std::uint64_t industryBytes = !r.hasIndustryHeader ? 0 : undefined(industry) ? kIndustryHeaderSize : industry;
  const std::uint64_t userBytes = undefined(fi.userHeaderLength) ? 0 : fi.userHeaderLength;
  const std::uint64_t headerBytes = kGenericHeaderSize + industryBytes + userBytes;
  if (headerBytes > dataOffset)
    return fail(problem, "the header's parts (" + std::to_string(headerBytes) + " bytes) overlap the image data at " +
                             std::to_string(dataOffset));

  DPXImageInfoHeader& ii = h.imageInfo;
  // Also bounds the element loops below, which index an array of eight.
  if (ii.numImageElements < 1 || ii.numImageElements > kDPXMaxImageElements)
    return fail(problem, std::to_string(ii.numImageElements) + " image elements (1 to 8)");
  if (ii.pixelsPerLine == 0 || undefined(ii.pixelsPerLine) || ii.numLines == 0 || undefined(ii.numLines))
    return fail(problem,
                "no frame size (" + std::to_string(ii.pixelsPerLine) + " x " + std::to_string(ii.numLines) + ")");
  const DPX_U32 first = ii.imageElement[0].offset;
  if (first != 0 && !undefined(first) && first != dataOffset)
    return fail(problem, "the first image element's data at " + std::to_string(first) + ", the image data at " +
                             std::to_string(dataOffset));
  for (int e = 1; e < ii.numImageElements; ++e) {
    const DPX_U32 at = ii.imageElement[e].offset;
    // Zero is accepted as unstated for the first element but refused here, where only the
    // undefined marker is exempt.
    if (!undefined(at) && (at < kGenericHeaderSize || at > fileSize))
      return fail(problem, "image element " + std::to_string(e + 1) + "'s data at " + std::to_string(at) +
                               ", outside the file's " + size);
  }

  // The conversion covers only the counted elements, so the others may still be in the file's byte
  // order until they are overwritten here.
  for (int e = ii.numImageElements; e < kDPXMaxImageElements; ++e) setUndefined(ii.imageElement[e]);
  // The copy took up to 2048 bytes whatever they were, so without an industry part these records
  // may hold user data or pixels.
  if (!r.hasIndustryHeader) {
    setUndefined(h.filmInfo);
    setUndefined(h.videoInfo);
  }
  r.fileSize = fileSize;
  r.payloadOffset = dataOffset;
  // Cannot wrap, since dataOffset was checked against fileSize above.
  r.payloadSize = fileSize - dataOffset;
  *out = r;
  return true;
}

bool ReadHeaderFile(const std::string& path, HeaderReading* out, std::string* problem) {
  const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(problem, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(problem, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(problem, "not a regular file");
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  std::uint8_t head[kDPXHeaderSize];
  // A file shorter than 2048 bytes is read whole, leaving ReadHeader to judge whether it is long
  // enough.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, sizeof head));
  if (!ns::ReadFullyAt(fd.get(), 0, head, want))
    return fail(problem, errno == ENODATA ? "the file ended while its header was read" : std::strerror(errno));
  return ReadHeader(std::span<const std::uint8_t>(head, want), fileSize, out, problem);
}

}  // namespace dpx
