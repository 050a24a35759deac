// DPXHeader: the 2048-byte SMPTE 268M file header and its five sub-records, laid out exactly as they
// sit in a file. Every numeric field is naturally aligned, so the plain structs need no packing; the
// static checks below pin every offset and size. In memory a header is in one byte order throughout;
// the byte-order functions at the end convert a whole record in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

using DPX_U8 = std::uint8_t;
using DPX_U16 = std::uint16_t;
using DPX_U32 = std::uint32_t;
using DPX_R32 = float;  // IEEE 754 single precision; converted between byte orders as a bit pattern

static_assert(sizeof(DPX_R32) == 4 && std::numeric_limits<DPX_R32>::is_iec559, "R32 must be a 32-bit IEEE float");

struct DPXFileInfoHeader {
  DPX_U32 magicNumber;
  DPX_U32 imageDataOffset;
  char headerVersion[8];
  DPX_U32 fileSize;
  DPX_U32 dittoKey;
  DPX_U32 genericHeaderLength;
  DPX_U32 industryHeaderLength;
  DPX_U32 userHeaderLength;
  char filename[100];
  char creationDateTime[24];
  char creator[100];
  char projectName[200];
  char copyright[200];
  DPX_U32 encryptionKey;
  char reserved[104];
};

struct DPXImageElementHeader {
  DPX_U32 dataSign;
  DPX_U32 referenceLowDataCode;
  DPX_R32 referenceLowQuantity;
  DPX_U32 referenceHighDataCode;
  DPX_R32 referenceHighQuantity;
  DPX_U8 descriptor;
  DPX_U8 transferCharacteristic;
  DPX_U8 colorimetricSpec;
  DPX_U8 bitDepth;
  DPX_U16 packing;
  DPX_U16 encoding;
  DPX_U32 offset;
  DPX_U32 lineEndPadding;
  DPX_U32 imageEndPadding;
  char description[32];
};

inline constexpr int kDPXMaxImageElements = 8;

struct DPXImageInfoHeader {
  DPX_U16 orientation;
  DPX_U16 numImageElements;
  DPX_U32 pixelsPerLine;
  DPX_U32 numLines;
  DPXImageElementHeader imageElement[kDPXMaxImageElements];
  char reserved[52];
};

struct DPXImageSourceInfoHeader {
  DPX_U32 xOffset;
  DPX_U32 yOffset;
  DPX_R32 xCenter;
  DPX_R32 yCenter;
  DPX_U32 xOrigSize;
  DPX_U32 yOrigSize;
  char sourceFilename[100];
  char sourceDateTime[24];
  char inputDeviceName[32];
  char inputDeviceSN[32];
  DPX_U16 borderXL;
  DPX_U16 borderXR;
  DPX_U16 borderYT;
  DPX_U16 borderYB;
  DPX_U32 hPixelAspect;
  DPX_U32 vPixelAspect;
  DPX_R32 xScannedSize;
  DPX_R32 yScannedSize;
  char reserved[20];
};

struct DPXFilmInfoHeader {
  char filmMfgrID[2];
  char filmType[2];
  char perfOffset[2];
  char prefix[6];
  char count[4];
  char format[32];
  DPX_U32 framePosition;
  DPX_U32 sequenceLength;
  DPX_U32 heldCount;
  DPX_R32 frameRate;
  DPX_R32 shutterAngle;
  char frameID[32];
  char slate[100];
  char reserved[56];
};

struct DPXVideoInfoHeader {
  DPX_U32 timeCode;
  DPX_U32 userBits;
  DPX_U8 interlace;
  DPX_U8 fieldNum;
  DPX_U8 videoStandard;
  DPX_U8 zero;
  DPX_R32 hSampleRate;
  DPX_R32 vSampleRate;
  DPX_R32 tSampleRate;
  DPX_R32 timeOffset;
  DPX_R32 gamma;
  DPX_R32 blackLevel;
  DPX_R32 blackGain;
  DPX_R32 breakpoint;
  DPX_R32 whiteLevel;
  DPX_R32 integrationTime;
  char reserved[76];
};

struct DPXHeader {
  DPXFileInfoHeader fileInfo;
  DPXImageInfoHeader imageInfo;
  DPXImageSourceInfoHeader sourceInfo;
  DPXFilmInfoHeader filmInfo;
  DPXVideoInfoHeader videoInfo;
};

inline constexpr DPX_U32 kDPXMagicNumber = 0x53445058;         // "SDPX" read in the header's own order
inline constexpr DPX_U32 kDPXMagicNumberSwapped = 0x58504453;  // "XPDS": the other byte order
inline constexpr std::size_t kDPXHeaderSize = 2048;

// ---- Layout checks: every field at its offset from the start of the file, every record its size ----
static_assert(std::is_standard_layout_v<DPXHeader> && std::is_trivially_copyable_v<DPXHeader>);
static_assert(sizeof(DPXHeader) == kDPXHeaderSize);
static_assert(sizeof(DPXFileInfoHeader) == 768);
static_assert(sizeof(DPXImageInfoHeader) == 640);
static_assert(sizeof(DPXImageElementHeader) == 72);
static_assert(sizeof(DPXImageSourceInfoHeader) == 256);
static_assert(sizeof(DPXFilmInfoHeader) == 256);
static_assert(sizeof(DPXVideoInfoHeader) == 128);

#define DPX_AT(record, field, off) static_assert(offsetof(DPXHeader, record) + offsetof(decltype(DPXHeader::record), field) == (off), #field)
#define DPX_ELEM_AT(field, off) static_assert(offsetof(DPXImageElementHeader, field) == (off), #field)

DPX_AT(fileInfo, magicNumber, 0);
DPX_AT(fileInfo, imageDataOffset, 4);
DPX_AT(fileInfo, headerVersion, 8);
DPX_AT(fileInfo, fileSize, 16);
DPX_AT(fileInfo, dittoKey, 20);
DPX_AT(fileInfo, genericHeaderLength, 24);
DPX_AT(fileInfo, industryHeaderLength, 28);
DPX_AT(fileInfo, userHeaderLength, 32);
DPX_AT(fileInfo, filename, 36);
DPX_AT(fileInfo, creationDateTime, 136);
DPX_AT(fileInfo, creator, 160);
DPX_AT(fileInfo, projectName, 260);
DPX_AT(fileInfo, copyright, 460);
DPX_AT(fileInfo, encryptionKey, 660);
DPX_AT(fileInfo, reserved, 664);

DPX_AT(imageInfo, orientation, 768);
DPX_AT(imageInfo, numImageElements, 770);
DPX_AT(imageInfo, pixelsPerLine, 772);
DPX_AT(imageInfo, numLines, 776);
DPX_AT(imageInfo, imageElement, 780);
DPX_AT(imageInfo, reserved, 1356);

DPX_ELEM_AT(dataSign, 0);
DPX_ELEM_AT(referenceLowDataCode, 4);
DPX_ELEM_AT(referenceLowQuantity, 8);
DPX_ELEM_AT(referenceHighDataCode, 12);
DPX_ELEM_AT(referenceHighQuantity, 16);
DPX_ELEM_AT(descriptor, 20);
DPX_ELEM_AT(transferCharacteristic, 21);
DPX_ELEM_AT(colorimetricSpec, 22);
DPX_ELEM_AT(bitDepth, 23);
DPX_ELEM_AT(packing, 24);
DPX_ELEM_AT(encoding, 26);
DPX_ELEM_AT(offset, 28);
DPX_ELEM_AT(lineEndPadding, 32);
DPX_ELEM_AT(imageEndPadding, 36);
DPX_ELEM_AT(description, 40);

DPX_AT(sourceInfo, xOffset, 1408);
DPX_AT(sourceInfo, yOffset, 1412);
DPX_AT(sourceInfo, xCenter, 1416);
DPX_AT(sourceInfo, yCenter, 1420);
DPX_AT(sourceInfo, xOrigSize, 1424);
DPX_AT(sourceInfo, yOrigSize, 1428);
DPX_AT(sourceInfo, sourceFilename, 1432);
DPX_AT(sourceInfo, sourceDateTime, 1532);
DPX_AT(sourceInfo, inputDeviceName, 1556);
DPX_AT(sourceInfo, inputDeviceSN, 1588);
DPX_AT(sourceInfo, borderXL, 1620);
DPX_AT(sourceInfo, borderXR, 1622);
DPX_AT(sourceInfo, borderYT, 1624);
DPX_AT(sourceInfo, borderYB, 1626);
DPX_AT(sourceInfo, hPixelAspect, 1628);
DPX_AT(sourceInfo, vPixelAspect, 1632);
DPX_AT(sourceInfo, xScannedSize, 1636);
DPX_AT(sourceInfo, yScannedSize, 1640);
DPX_AT(sourceInfo, reserved, 1644);

DPX_AT(filmInfo, filmMfgrID, 1664);
DPX_AT(filmInfo, filmType, 1666);
DPX_AT(filmInfo, perfOffset, 1668);
DPX_AT(filmInfo, prefix, 1670);
DPX_AT(filmInfo, count, 1676);
DPX_AT(filmInfo, format, 1680);
DPX_AT(filmInfo, framePosition, 1712);
DPX_AT(filmInfo, sequenceLength, 1716);
DPX_AT(filmInfo, heldCount, 1720);
DPX_AT(filmInfo, frameRate, 1724);
DPX_AT(filmInfo, shutterAngle, 1728);
DPX_AT(filmInfo, frameID, 1732);
DPX_AT(filmInfo, slate, 1764);
DPX_AT(filmInfo, reserved, 1864);

DPX_AT(videoInfo, timeCode, 1920);
DPX_AT(videoInfo, userBits, 1924);
DPX_AT(videoInfo, interlace, 1928);
DPX_AT(videoInfo, fieldNum, 1929);
DPX_AT(videoInfo, videoStandard, 1930);
DPX_AT(videoInfo, zero, 1931);
DPX_AT(videoInfo, hSampleRate, 1932);
DPX_AT(videoInfo, vSampleRate, 1936);
DPX_AT(videoInfo, tSampleRate, 1940);
DPX_AT(videoInfo, timeOffset, 1944);
DPX_AT(videoInfo, gamma, 1948);
DPX_AT(videoInfo, blackLevel, 1952);
DPX_AT(videoInfo, blackGain, 1956);
DPX_AT(videoInfo, breakpoint, 1960);
DPX_AT(videoInfo, whiteLevel, 1964);
DPX_AT(videoInfo, integrationTime, 1968);
DPX_AT(videoInfo, reserved, 1972);

#undef DPX_AT
#undef DPX_ELEM_AT

// ---- Byte order ----
// Each function reverses, in place, the bytes of the record's numeric fields (U32 and R32 as 32-bit
// patterns, U16 as 16-bit ones); U8, text and reserved bytes stay as they are. None can fail.
extern "C" {
void FlipDPXFileInfoHeaderEndians(DPXFileInfoHeader* fileInfo);
// The image information's own four fields; its elements are left to FlipDPXImageElementHeaderEndians.
void FlipDPXImageInfoHeaderEndians(DPXImageInfoHeader* imageInfo);
void FlipDPXImageElementHeaderEndians(DPXImageElementHeader* element);
void FlipDPXImageSourceInfoHeaderEndians(DPXImageSourceInfoHeader* sourceInfo);
void FlipDPXFilmInfoHeaderEndians(DPXFilmInfoHeader* filmInfo);
void FlipDPXVideoInfoHeaderEndians(DPXVideoInfoHeader* videoInfo);
// A whole header into the other byte order. The element count is read after its own conversion, so
// a header leaving host order has all eight elements converted and one coming in only its counted ones.
void FlipDPXHeaderEndianness(DPXHeader* header);
// A header read from a file into host order: flipped when its magic number reads reversed, left
// alone when it reads right or is no DPX magic at all.
void FixDPXHeaderEndianness(DPXHeader* header);
}
