/*
 * Builds a host-order DPX header for a single 10-bit RGB image whose data start right after the
 * 2048 header bytes. MakeHeaderTemplate clears the whole header, then has one helper fill in each
 * record, so that whatever the helpers leave out, such as most text and the reserved bytes, stays
 * zero. FrameDimensionToU32 stands apart and turns a float dimension into the integer type that
 * the header uses.
 */
#include "dpx/header_template.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace dpx {
namespace {

// Copies the marker's bits; a numeric conversion would give an ordinary finite number instead.
DPX_R32 undefinedR32() { return std::bit_cast<DPX_R32>(kUndefinedU32); }

void setElement0(DPXImageElementHeader& e) {
  e.dataSign = 0;
  e.referenceLowDataCode = 0;
  e.referenceLowQuantity = 0.0f;
  // The highest 10-bit code, 2^10 - 1, in step with bitDepth below.
  e.referenceHighDataCode = 1023;
  e.referenceHighQuantity = std::bit_cast<DPX_R32>(DPX_U32{0x3F333333});  // 0.7
  e.descriptor = 50;              // red, green, blue
  e.transferCharacteristic = 0;   // user-defined
  e.colorimetricSpec = 0;         // user-defined
  e.bitDepth = 10;
  e.packing = 1;                  // filled to 32-bit words, method A
  e.encoding = 0;
  // Must equal imageDataOffset in the file record: ReadHeader refuses a first element that points
  // elsewhere.
  e.offset = static_cast<DPX_U32>(kDPXHeaderSize);
  e.lineEndPadding = 0;
  e.imageEndPadding = 0;
}

// Unused elements hold only values that read the same in both byte orders, so that converting a
// header twice gives it back byte for byte even though the two conversions cover different elements.
void setUnusedElement(DPXImageElementHeader& e) {
  e.dataSign = kUndefinedU32;
  e.referenceLowDataCode = kUndefinedU32;
  e.referenceLowQuantity = undefinedR32();
  e.referenceHighDataCode = kUndefinedU32;
  e.referenceHighQuantity = undefinedR32();
  e.descriptor = kUndefinedU8;
  e.transferCharacteristic = kUndefinedU8;
  e.colorimetricSpec = kUndefinedU8;
  e.bitDepth = kUndefinedU8;
  e.packing = kUndefinedU16;
  e.encoding = kUndefinedU16;
  e.offset = kUndefinedU32;
  e.lineEndPadding = kUndefinedU32;
  e.imageEndPadding = kUndefinedU32;
}

// Each sets the template values of one record; fields whose template value is zero keep the zero
// of the cleared header.
void setFileInfo(DPXFileInfoHeader& f) {
  // fileSize is not set here and stays zero, which ReadHeader takes as no claim.
  f.magicNumber = kDPXMagicNumber;
  f.imageDataOffset = static_cast<DPX_U32>(kDPXHeaderSize);
  std::memcpy(f.headerVersion, kHeaderVersion, sizeof kHeaderVersion);
  f.dittoKey = 1;
  // 768 + 640 + 256 = 1664 bytes; the industry part adds 256 + 128 = 384, which together reach the
  // image data at 2048.
  f.genericHeaderLength = sizeof(DPXFileInfoHeader) + sizeof(DPXImageInfoHeader) + sizeof(DPXImageSourceInfoHeader);
  f.industryHeaderLength = sizeof(DPXFilmInfoHeader) + sizeof(DPXVideoInfoHeader);
  f.userHeaderLength = 0;
  f.encryptionKey = kUndefinedU32;
}

// The dimensions are stored unchecked, though ReadHeader refuses a header where either is zero or
// undefined.
void setImageInfo(DPXImageInfoHeader& i, DPX_U32 width, DPX_U32 height) {
  i.orientation = 0;
  i.numImageElements = 1;
  i.pixelsPerLine = width;
  i.numLines = height;
  setElement0(i.imageElement[0]);
  for (int e = 1; e < kDPXMaxImageElements; ++e) setUnusedElement(i.imageElement[e]);
}

void setSourceInfo(DPXImageSourceInfoHeader& s, DPX_U32 width, DPX_U32 height) {
  s.xOffset = 0;
  s.yOffset = 0;
  s.xCenter = undefinedR32();
  s.yCenter = undefinedR32();
  s.xOrigSize = width;
  s.yOrigSize = height;
  s.borderXL = s.borderXR = s.borderYT = s.borderYB = 0;
  s.hPixelAspect = kUndefinedU32;
  s.vPixelAspect = kUndefinedU32;
  s.xScannedSize = undefinedR32();
  s.yScannedSize = undefinedR32();
}

void setFilmInfo(DPXFilmInfoHeader& f) {
  f.framePosition = kUndefinedU32;
  f.sequenceLength = kUndefinedU32;
  f.heldCount = kUndefinedU32;
  f.frameRate = undefinedR32();
  f.shutterAngle = undefinedR32();
}

void setVideoInfo(DPXVideoInfoHeader& v) {
  v.timeCode = kUndefinedU32;
  v.userBits = kUndefinedU32;
  v.interlace = 1;
  v.fieldNum = 0;
  v.videoStandard = kUndefinedU8;
  v.zero = 0;
  // The list holds pointers so that the loop writes to the record's own fields, not to copies.
  for (DPX_R32* r : {&v.hSampleRate, &v.vSampleRate, &v.tSampleRate, &v.timeOffset, &v.gamma, &v.blackLevel,
                     &v.blackGain, &v.breakpoint, &v.whiteLevel, &v.integrationTime}) {
    *r = undefinedR32();
  }
}

}  // namespace

// Converting a float outside the target's range is undefined behaviour in C++, so NaN and
// negatives give 0 and large values stop at the maximum. Fractions are cut off: 1919.9 gives 1919.
DPX_U32 FrameDimensionToU32(float v) {
  if (std::isnan(v) || v < 0.0f) return 0;
  // The bound is 2^32 because a float cannot hold 4294967295 exactly.
  if (v >= 4294967296.0f) return 0xFFFFFFFF;
  return static_cast<DPX_U32>(v);
}

DPXHeader MakeHeaderTemplate(DPX_U32 width, DPX_U32 height) {
  DPXHeader h;
  // Has to run before the helpers, since it would wipe out what they set.
  std::memset(&h, 0, sizeof h);
  setFileInfo(h.fileInfo);
  setImageInfo(h.imageInfo, width, height);
  setSourceInfo(h.sourceInfo, width, height);
  setFilmInfo(h.filmInfo);
  setVideoInfo(h.videoInfo);
  return h;
}

}  // namespace dpx
