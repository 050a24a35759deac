// Sample descriptions as the movie services hand them around in memory: the fields of the fixed
// part in host byte order, everything after it (extensions, colour tables) exactly as stored
// (big-endian). GetMediaSampleDescription converts stored descriptions to this form; AddMediaSample
// takes this form and stores it big-endian again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mov2dpx/platform/quicktime/core/types.h"

namespace qt {

#pragma pack(push, 2)
// Common head of every sample description.
struct SampleDescription {
  std::int32_t descSize;
  OSType dataFormat;
  std::int32_t resvd1;
  std::int16_t resvd2;
  std::int16_t dataRefIndex;
};

struct ImageDescription {
  std::int32_t idSize;           // 0: whole description, extensions included
  OSType cType;                  // 4: compressor type
  std::int32_t resvd1;           // 8
  std::int16_t resvd2;           // 12
  std::int16_t dataRefIndex;     // 14
  std::int16_t version;          // 16
  std::int16_t revisionLevel;    // 18
  std::int32_t vendor;           // 20
  std::int32_t temporalQuality;  // 24
  std::int32_t spatialQuality;   // 28
  std::uint16_t width;           // 32: pixels, unsigned (65535 is a width, not -1)
  std::uint16_t height;          // 34
  Fixed hRes;                    // 36
  Fixed vRes;                    // 40
  std::int32_t dataSize;         // 44
  std::int16_t frameCount;       // 48
  std::uint8_t name[32];         // 50: length byte, then up to 31 characters
  std::int16_t depth;            // 82
  std::int16_t clutID;           // 84: -1 default, 0 a colour table follows inline
};

struct TimeCodeDescription {
  std::int32_t descSize;      // 0
  OSType dataFormat;          // 4
  std::int32_t resvd1;        // 8
  std::int16_t resvd2;        // 12
  std::int16_t dataRefIndex;  // 14
  std::int32_t flags;         // 16
  TimeCodeDef timeCodeDef;    // 20..33
  std::int32_t srcReference;  // 34: user data (e.g. the reel name) follows in stored form
};
#pragma pack(pop)

static_assert(sizeof(SampleDescription) == 16);
static_assert(sizeof(ImageDescription) == 86);
static_assert(offsetof(ImageDescription, width) == 32);
static_assert(offsetof(ImageDescription, name) == 50);
static_assert(offsetof(ImageDescription, depth) == 82);
static_assert(offsetof(TimeCodeDescription, timeCodeDef) == 20);
static_assert(offsetof(TimeCodeDescription, srcReference) == 34);
static_assert(sizeof(TimeCodeDescription) == 38);

using SampleDescriptionHandle = Handle;
using ImageDescriptionHandle = Handle;

}  // namespace qt
