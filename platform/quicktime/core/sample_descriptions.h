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

// A sound description: version 0 ends after sampleRate; version 1 adds the four packet fields;
// version 2 reuses the version 0 area with fixed values and describes the sound in the fields
// after it (SoundDescriptionV2). Extension atoms (wave, chan, ...) follow the fixed part.
struct SoundDescription {
  std::int32_t descSize;         // 0
  OSType dataFormat;             // 4
  std::int32_t resvd1;           // 8
  std::int16_t resvd2;           // 12
  std::int16_t dataRefIndex;     // 14
  std::int16_t version;          // 16
  std::int16_t revlevel;         // 18
  std::int32_t vendor;           // 20
  std::int16_t numChannels;      // 24
  std::int16_t sampleSize;       // 26: bits per sample of uncompressed sound
  std::int16_t compressionID;    // 28: -2 for version 2
  std::int16_t packetSize;       // 30
  std::uint32_t sampleRate;      // 32: unsigned 16.16
  std::uint32_t samplesPerPacket;  // 36: version 1 on
  std::uint32_t bytesPerPacket;    // 40: per channel
  std::uint32_t bytesPerFrame;     // 44: all channels
  std::uint32_t bytesPerSample;    // 48
};

struct SoundDescriptionV2 {
  std::int32_t descSize;                       // 0
  OSType dataFormat;                           // 4
  std::int32_t resvd1;                         // 8
  std::int16_t resvd2;                         // 12
  std::int16_t dataRefIndex;                   // 14
  std::int16_t version;                        // 16: 2
  std::int16_t revlevel;                       // 18
  std::int32_t vendor;                         // 20
  std::int16_t always3;                        // 24
  std::int16_t always16;                       // 26
  std::int16_t alwaysMinus2;                   // 28
  std::int16_t always0;                        // 30
  std::uint32_t always65536;                   // 32
  std::uint32_t sizeOfStructOnly;              // 36: 72
  double audioSampleRate;                      // 40
  std::uint32_t numAudioChannels;              // 48
  std::int32_t always7F000000;                 // 52
  std::uint32_t constBitsPerChannel;           // 56
  std::uint32_t formatSpecificFlags;           // 60: kAudioFormatFlag... for lpcm
  std::uint32_t constBytesPerAudioPacket;      // 64
  std::uint32_t constLPCMFramesPerAudioPacket; // 68
};
#pragma pack(pop)

// Bytes of a sound description's fixed part by version.
inline constexpr std::size_t kSoundDescriptionV0Size = 36;
inline constexpr std::size_t kSoundDescriptionV1Size = 52;
inline constexpr std::size_t kSoundDescriptionV2Size = 72;

// lpcm's format flags (a version 2 description's formatSpecificFlags).
inline constexpr std::uint32_t kLinearPCMFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kLinearPCMFormatFlagIsBigEndian = 1u << 1;
inline constexpr std::uint32_t kLinearPCMFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kLinearPCMFormatFlagIsPacked = 1u << 3;

static_assert(sizeof(SampleDescription) == 16);
static_assert(sizeof(SoundDescription) == kSoundDescriptionV1Size);
static_assert(offsetof(SoundDescription, sampleRate) == 32);
static_assert(offsetof(SoundDescription, samplesPerPacket) == kSoundDescriptionV0Size);
static_assert(sizeof(SoundDescriptionV2) == kSoundDescriptionV2Size);
static_assert(offsetof(SoundDescriptionV2, audioSampleRate) == 40);
static_assert(offsetof(SoundDescriptionV2, constLPCMFramesPerAudioPacket) == 68);
static_assert(sizeof(ImageDescription) == 86);
static_assert(offsetof(ImageDescription, width) == 32);
static_assert(offsetof(ImageDescription, name) == 50);
static_assert(offsetof(ImageDescription, depth) == 82);
static_assert(offsetof(TimeCodeDescription, timeCodeDef) == 20);
static_assert(offsetof(TimeCodeDescription, srcReference) == 34);
static_assert(sizeof(TimeCodeDescription) == 38);

using SampleDescriptionHandle = Handle;
using ImageDescriptionHandle = Handle;
using SoundDescriptionHandle = Handle;

}  // namespace qt
