// Basic types, constants and records of the movie services, in host byte order.
#pragma once

#include <cstdint>
#include <memory>

#include "mov2dpx/platform/memory/handle.h"

namespace qt {

using OSType = std::uint32_t;   // four-character code, most significant byte first
using TimeValue = std::int32_t;
using TimeValue64 = std::int64_t;  // a time that may pass what TimeValue holds
using TimeScale = std::int32_t;
using Fixed = std::int32_t;     // 16.16
using ScriptCode = std::int16_t;
using ComponentResult = std::int32_t;

constexpr OSType FOUR_CHAR_CODE(const char (&s)[5]) {
  return (static_cast<OSType>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(s[3]));
}

struct Rect {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 0;
  std::int16_t right = 0;
};

// Opaque records of the movie services. A Movie, Track, Media or MediaHandler value only refers to
// its record: tracks and media belong to their movie, handlers to their media. Movies are owned
// through OwnedMovie (DisposeMovie frees one), open storage through DataHandler.
struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct MediaHandlerRecord;
struct DataHandlerRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
using MediaHandler = MediaHandlerRecord*;

struct MovieDeleter {
  void operator()(MovieRecord* m) const;
};
using OwnedMovie = std::unique_ptr<MovieRecord, MovieDeleter>;

struct DataHandlerDeleter {
  void operator()(DataHandlerRecord* d) const;
};
using DataHandler = std::unique_ptr<DataHandlerRecord, DataHandlerDeleter>;

// Media types and handler component types.
inline constexpr OSType VideoMediaType = FOUR_CHAR_CODE("vide");
inline constexpr OSType SoundMediaType = FOUR_CHAR_CODE("soun");
inline constexpr OSType TimeCodeMediaType = FOUR_CHAR_CODE("tmcd");
inline constexpr OSType ClosedCaptionMediaType = FOUR_CHAR_CODE("clcp");
inline constexpr OSType MPEGMediaType = FOUR_CHAR_CODE("MPEG");
inline constexpr OSType TimeCodeTrackReferenceType = FOUR_CHAR_CODE("tmcd");
inline constexpr OSType AliasDataHandlerSubType = FOUR_CHAR_CODE("alis");
inline constexpr OSType URLDataHandlerSubType = FOUR_CHAR_CODE("url ");

// GetMovieNextInterestingTime / GetMediaNextInterestingTime flags.
inline constexpr short nextTimeMediaSample = 1 << 0;
inline constexpr short nextTimeMediaEdit = 1 << 1;
inline constexpr short nextTimeTrackEdit = 1 << 2;
inline constexpr short nextTimeSyncSample = 1 << 3;
inline constexpr short nextTimeEdgeOK = 1 << 14;

// GetMovieIndTrackType flags.
inline constexpr long movieTrackMediaType = 1 << 0;
inline constexpr long movieTrackCharacteristic = 1 << 1;
inline constexpr long movieTrackEnabledOnly = 1 << 2;

// Storage flags.
inline constexpr long kDataHCanRead = 1L << 0;
inline constexpr long kDataHCanWrite = 1L << 3;
inline constexpr long createMovieFileDeleteCurFile = 1L << 31;
inline constexpr long createMovieFileDontCreateResFile = 1L << 28;
inline constexpr long flattenAddMovieToDataFork = 1L << 0;
inline constexpr long flattenForceMovieResourceBeforeMovieData = 1L << 6;
inline constexpr ScriptCode smSystemScript = -1;
inline constexpr long kQTNativeDefaultPathStyle = -1;
inline constexpr long kQTPOSIXPathStyle = 0;

// Sample flags of AddMediaSample / GetMediaSample.
inline constexpr short mediaSampleNotSync = 1 << 0;

// Timecode definition flags and display flags.
inline constexpr std::int32_t tcDropFrame = 1 << 0;
inline constexpr std::int32_t tc24HourMax = 1 << 1;
inline constexpr std::int32_t tcNegTimesOK = 1 << 2;
inline constexpr std::int32_t tcCounter = 1 << 3;
inline constexpr long tcdfShowTimeCode = 1 << 0;

// Packed as the platform packs it (14 bytes), so that it sits inside a TimeCodeDescription.
#pragma pack(push, 2)
struct TimeCodeDef {
  std::int32_t flags = 0;
  TimeScale fTimeScale = 0;
  TimeValue frameDuration = 0;
  std::uint8_t numFrames = 0;
  std::uint8_t padding = 0;
};
#pragma pack(pop)
static_assert(sizeof(TimeCodeDef) == 14);

struct TimeCodeTime {
  std::uint8_t hours;
  std::uint8_t minutes;  // bit 7 set: a negative timecode
  std::uint8_t seconds;
  std::uint8_t frames;
};

union TimeCodeRecord {
  TimeCodeTime t;
  std::int32_t c_counter;
};

// Fixed-point helpers.
Fixed X2Fix(double x);           // rounds to nearest, saturates
double Fix2X(Fixed f);
Fixed FixRatio(std::int16_t numer, std::int16_t denom);  // saturates; denom 0 gives 0x7FFFFFFF or its negative

}  // namespace qt
