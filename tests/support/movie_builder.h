// A small builder of fixture movies over the public editing API of the movie services: tests make
// exactly the movie they need (codec, size, time scales, per-sample durations and bytes, image
// description extensions, timecode tracks, edits, odd tracks) and write it with our own writer.
//
//   MovieBuilder b;
//   auto& v = b.addVideo({.codec = qt::FOUR_CHAR_CODE("r10k"), .width = 16, .height = 8,
//                         .timeScale = 2400, .durations = {100, 100, 100},
//                         .extensions = {ext::colrNclc(1, 1, 1), ext::dpxE(0)}});
//   b.addTimecode({.def = tc24, .startFrame = 86400});   // referenced by the first video track
//   ASSERT_EQ(b.write(path), qt::noErr);
//   // v.samples[i] are the bytes the i-th sample was given.
//
// Every add* call runs the editing calls at once, in the order of the calls, so track order in the
// file is the order of the calls. The first failing call's status sticks in status() (and write()
// returns it without writing); firstError() names the call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"

namespace m2dtest {

using Bytes = std::vector<std::uint8_t>;

// An image description extension: its type and payload (big-endian, as stored).
struct Extension {
  qt::OSType type = 0;
  Bytes payload;
};

namespace ext {
Extension colrNclc(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix);
// A colr whose parameter type is not nclc (e.g. "prof" with an ICC blob, or "nclx").
Extension colrOther(qt::OSType paramType, const Bytes& rest);
Extension gama(qt::Fixed gamma);
Extension fiel(std::uint8_t count, std::uint8_t order);
Extension rnge(std::uint32_t value);
Extension dpxE(std::uint32_t value);
Extension pasp(std::uint32_t h, std::uint32_t v);
}  // namespace ext

// One edit of a track (InsertMediaIntoTrack): track time in movie time, media time and duration
// in media time.
struct Edit {
  qt::TimeValue trackStart = 0;
  qt::TimeValue mediaTime = 0;
  qt::TimeValue mediaDuration = 0;
  qt::Fixed rate = 0x10000;
};

// Any track: a media type, a description in the in-memory layout, one entry of `durations` per
// sample. An empty `description` adds no samples (a track whose media has no sample description).
struct TrackShape {
  qt::OSType mediaType = qt::VideoMediaType;
  qt::TimeScale timeScale = 600;
  qt::Fixed width = 0;   // track size, 16.16
  qt::Fixed height = 0;
  short volume = 0;
  std::vector<qt::TimeValue> durations;
  // Bytes per sample; when empty each sample gets sampleBytes(trackNumber, i, sampleSize).
  std::vector<Bytes> samples;
  std::size_t sampleSize = 16;
  Bytes description;           // in-memory layout (host-order fixed part)
  std::vector<short> sampleFlags;  // per sample; missing entries are 0
  // Empty: the whole media at track time 0. Otherwise exactly these edits, in order.
  std::vector<Edit> edits;
  bool enabled = true;
};

struct VideoShape {
  qt::OSType codec = qt::FOUR_CHAR_CODE("r10k");
  qt::OSType mediaType = qt::VideoMediaType;  // MPEGMediaType for an MPEG track
  std::int16_t width = 16;
  std::int16_t height = 8;
  qt::TimeScale timeScale = 2400;
  std::vector<qt::TimeValue> durations = {100, 100, 100, 100};
  std::vector<Bytes> samples;    // empty: distinct bytes per frame of sampleSize (0: width*height*4)
  std::size_t sampleSize = 0;
  std::vector<Extension> extensions;
  std::int16_t depth = 24;
  std::string compressorName = "mov2dpx test";
  std::int16_t dataRefIndex = 1;
  std::vector<Edit> edits;
  bool enabled = true;
  bool noDescription = false;    // a media with no sample description (and so no samples)
};

struct TimecodeShape {
  qt::TimeCodeDef def{qt::tc24HourMax, 2400, 100, 24, 0};
  std::int32_t startFrame = 0;   // the frame number stored in the (first) sample
  // Media duration of the single sample; 0: the referencing video track's duration converted to
  // def.fTimeScale (or 1 second when there is no video yet).
  qt::TimeValue duration = 0;
  // More samples (frame number, duration) after the first; ffmpeg writes only one.
  std::vector<std::pair<std::int32_t, qt::TimeValue>> moreSamples;
  // Which video track (0-based among the builder's video tracks) refers to it; -1 none.
  int referencedBy = 0;
  std::int16_t dataRefIndex = 0;  // 0: "no data reference of its own", as the movie source writes it
  bool enabled = false;
  std::int32_t descFlags = 0;
};

struct SoundShape {
  qt::OSType format = qt::FOUR_CHAR_CODE("twos");
  qt::TimeScale timeScale = 48000;
  std::int16_t channels = 1;
  std::int16_t bitsPerSample = 16;
  std::vector<qt::TimeValue> durations = {1024, 1024, 1024, 1024};
  std::size_t sampleSize = 64;   // bytes per (chunk-like) sample
};

struct ClosedCaptionShape {
  qt::TimeScale timeScale = 2400;
  std::vector<qt::TimeValue> durations = {100, 100, 100, 100};
};

// What one add* call built.
struct BuiltTrack {
  qt::Track track = nullptr;
  qt::Media media = nullptr;
  qt::OSType mediaType = 0;
  qt::TimeScale timeScale = 0;
  qt::Fixed width = 0;
  qt::Fixed height = 0;
  std::vector<qt::TimeValue> durations;
  std::vector<Bytes> samples;    // the bytes each sample was given
  Bytes description;             // the in-memory description handed to AddMediaSample
};

// Distinct, reproducible bytes for sample `index` of track `track`.
Bytes sampleBytes(int track, std::size_t index, std::size_t size);

// An ImageDescription in the in-memory layout (host-order fixed part, extensions appended as stored).
Bytes imageDescription(qt::OSType codec, std::int16_t width, std::int16_t height, std::int16_t depth,
                       const std::string& name, const std::vector<Extension>& extensions,
                       std::int16_t dataRefIndex = 1);
Bytes timecodeDescription(const qt::TimeCodeDef& def, std::int32_t flags = 0, std::int16_t dataRefIndex = 0);

// Frame number of a timecode label, counted independently of the engine (SMPTE 12M drop frame:
// labels 0 and 1 (0..3 at 60) dropped each minute except every tenth).
std::int32_t frameNumberOf(int h, int m, int s, int f, int fps, bool dropFrame);

struct WriteOptions {
  bool moovFirst = true;         // flattenForceMovieResourceBeforeMovieData
  qt::OSType creator = qt::FOUR_CHAR_CODE("TVOD");
};

class MovieBuilder {
 public:
  MovieBuilder();
  MovieBuilder(const MovieBuilder&) = delete;
  MovieBuilder& operator=(const MovieBuilder&) = delete;

  BuiltTrack& addTrack(const TrackShape& shape);
  BuiltTrack& addVideo(const VideoShape& shape);
  BuiltTrack& addTimecode(const TimecodeShape& shape);
  BuiltTrack& addSound(const SoundShape& shape);
  BuiltTrack& addClosedCaption(const ClosedCaptionShape& shape);
  // A tref from one built track to another.
  void addReference(const BuiltTrack& from, const BuiltTrack& to, qt::OSType refType = qt::TimeCodeTrackReferenceType);

  // Flattens the movie into `path` (self-contained); the first error of the build if there was one.
  qt::OSErr write(const std::string& path, const WriteOptions& options = {});

  qt::Movie movie() const { return movie_.get(); }
  qt::OSErr status() const { return status_; }
  const std::string& firstError() const { return firstError_; }
  const std::deque<BuiltTrack>& tracks() const { return tracks_; }
  const std::vector<const BuiltTrack*>& videoTracks() const { return videos_; }

 private:
  void fail(qt::OSErr e, const std::string& what);
  BuiltTrack& build(const TrackShape& shape);

  qt::OwnedMovie movie_;
  std::deque<BuiltTrack> tracks_;
  std::vector<const BuiltTrack*> videos_;
  qt::OSErr status_ = qt::noErr;
  std::string firstError_;
};

// A movie of one r10k video track of `frames` frames of 100 units (2400 a second), width x height,
// written to path; the test fails when it cannot be written. Returns path.
std::string writeVideoMovie(const std::string& path, int frames, std::int16_t width = 16, std::int16_t height = 8);

}  // namespace m2dtest
