/*
 * Builds small QuickTime movies in memory through the movie services and flattens them to a file.
 * Each kind of track is first turned into a general shape with its sample description, and one
 * common routine then creates the track, its media, samples and edits. What was put in is kept
 * beside the movie so that tests can compare it with what is read back. The first error is
 * remembered and makes the final write refuse, so callers may add tracks without checking each
 * step. A timecode track refers to a video by its index, so that video has to be added first.
 */
#include "tests/support/movie_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace m2dtest {
namespace {

// Appends the most significant byte first, whatever the host: 0x01020304 becomes 01 02 03 04. Atom
// sizes, types and payloads use this order.
void putBE32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void putBE16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
// Copies the value's memory as it lies, in host order and with the width of T. The argument's type
// therefore decides how many bytes are written, and T must be trivially copyable.
template <typename T>
void putHost(Bytes& b, const T& v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof(T));
}

qt::OwnedHandle handleOf(const Bytes& b) { return qt::NewHandleFromBytes(b.data(), b.size()); }

}  // namespace

namespace ext {
// The payload is the four-byte type nclc and three 16-bit codes, 10 bytes in this fixed order.
Extension colrNclc(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix) {
  Extension e{qt::FOUR_CHAR_CODE("colr"), {}};
  putBE32(e.payload, qt::FOUR_CHAR_CODE("nclc"));
  putBE16(e.payload, primaries);
  putBE16(e.payload, transfer);
  putBE16(e.payload, matrix);
  return e;
}
// Takes a parameter type and trailing bytes as given, so tests can make colr atoms other than a
// well-formed nclc one.
Extension colrOther(qt::OSType paramType, const Bytes& rest) {
  Extension e{qt::FOUR_CHAR_CODE("colr"), {}};
  putBE32(e.payload, paramType);
  e.payload.insert(e.payload.end(), rest.begin(), rest.end());
  return e;
}
// The gamma is 16.16 fixed point: 2.2 is stored as 0x00023333.
Extension gama(qt::Fixed gamma) {
  Extension e{qt::FOUR_CHAR_CODE("gama"), {}};
  putBE32(e.payload, static_cast<std::uint32_t>(gamma));
  return e;
}
Extension fiel(std::uint8_t count, std::uint8_t order) { return {qt::FOUR_CHAR_CODE("fiel"), {count, order}}; }
Extension rnge(std::uint32_t value) {
  Extension e{qt::FOUR_CHAR_CODE("Rnge"), {}};
  putBE32(e.payload, value);
  return e;
}
Extension dpxE(std::uint32_t value) {
  Extension e{qt::FOUR_CHAR_CODE("DpxE"), {}};
  putBE32(e.payload, value);
  return e;
}
Extension pasp(std::uint32_t h, std::uint32_t v) {
  Extension e{qt::FOUR_CHAR_CODE("pasp"), {}};
  putBE32(e.payload, h);
  putBE32(e.payload, v);
  return e;
}
}  // namespace ext

Bytes sampleBytes(int track, std::size_t index, std::size_t size) {
  Bytes b(size);
  // A per-sample seed in the first bytes keeps samples distinct even when the pattern repeats.
  std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(track + 1) + 0x85EBCA6Bu * static_cast<std::uint32_t>(index + 1);
  for (std::size_t i = 0; i < size; ++i) {
    // A xorshift step: the same track and index give the same bytes on every run, so expected
    // samples can be made again instead of stored.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = static_cast<std::uint8_t>(x);
  }
  // Writes the track and the low 24 bits of the index over the start: track 1, index 258 begins 01
  // 00 01 02. Samples under 4 bytes have no room for this and keep the bare pattern.
  if (size >= 4) {
    b[0] = static_cast<std::uint8_t>(track);
    b[1] = static_cast<std::uint8_t>(index >> 16);
    b[2] = static_cast<std::uint8_t>(index >> 8);
    b[3] = static_cast<std::uint8_t>(index);
  }
  return b;
}

// The result is the fixed part in host order followed by the extension atoms in big-endian order,
// the form in which build() hands it to the movie services.
Bytes imageDescription(qt::OSType codec, std::int16_t width, std::int16_t height, std::int16_t depth,
                       const std::string& name, const std::vector<Extension>& extensions,
                       std::int16_t dataRefIndex) {
  qt::ImageDescription d{};
  d.cType = codec;
  d.dataRefIndex = dataRefIndex;
  d.version = 0;
  d.revisionLevel = 0;
  d.vendor = static_cast<std::int32_t>(qt::FOUR_CHAR_CODE("m2dt"));
  d.temporalQuality = 0;
  d.spatialQuality = 0x200;
  d.width = width;
  d.height = height;
  // 72 dots per inch in 16.16 fixed point, since 0x48 is 72.
  d.hRes = 0x00480000;
  d.vRes = 0x00480000;
  d.dataSize = 0;
  d.frameCount = 1;
  // The name is a Pascal string in 32 bytes: a length byte, then at most 31 characters. Longer
  // names are cut, and the rest of the field stays zero.
  const std::size_t n = std::min<std::size_t>(name.size(), 31);
  d.name[0] = static_cast<std::uint8_t>(n);
  std::memcpy(d.name + 1, name.data(), n);
  d.depth = depth;
  d.clutID = -1;
  Bytes tail;
  for (const Extension& e : extensions) {
    // An atom's size counts its own 8 bytes of size and type, so a pasp with two 32-bit values is
    // written as 16.
    putBE32(tail, static_cast<std::uint32_t>(8 + e.payload.size()));
    putBE32(tail, e.type);
    tail.insert(tail.end(), e.payload.begin(), e.payload.end());
  }
  // The size spans the fixed part and all extensions, so it can be set only once the tail is
  // complete, and before the structure is copied out.
  d.idSize = static_cast<std::int32_t>(sizeof d + tail.size());
  Bytes out;
  putHost(out, d);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes timecodeDescription(const qt::TimeCodeDef& def, std::int32_t flags, std::int16_t dataRefIndex) {
  qt::TimeCodeDescription d{};
  d.descSize = sizeof d;
  d.dataFormat = qt::TimeCodeMediaType;
  d.dataRefIndex = dataRefIndex;
  d.flags = flags;
  d.timeCodeDef = def;
  d.srcReference = 0;
  Bytes out;
  putHost(out, d);
  return out;
}

std::int32_t frameNumberOf(int h, int m, int s, int f, int fps, bool dropFrame) {
  const int totalMinutes = h * 60 + m;
  std::int32_t n = ((totalMinutes * 60) + s) * fps + f;
  if (dropFrame) {
    const int dropPerMinute = fps / 15;  // 2 at 30 labels a second, 4 at 60
    // Labels are skipped in every minute but each tenth. At 30 labels a second, 01:00:00;00 counts
    // 108000 - 2 * (60 - 6) = 107892, and 00:01:00;02 counts 1802 - 2 = 1800, directly after
    // 00:00:59;29.
    n -= dropPerMinute * (totalMinutes - totalMinutes / 10);
  }
  return n;
}

MovieBuilder::MovieBuilder() : movie_(qt::NewMovie(0)) {
  // A failed call that left no error code still has to count as a failure, and fail() ignores
  // noErr, so a substitute code is passed. build() does the same for tracks and media.
  if (!movie_) fail(qt::GetMoviesError() ? qt::GetMoviesError() : qt::memFullErr, "NewMovie");
}

void MovieBuilder::fail(qt::OSErr e, const std::string& what) {
  // Only the first error is kept, because later ones are often its consequences. noErr is ignored,
  // so any call's result can be passed straight in.
  if (status_ != qt::noErr || e == qt::noErr) return;
  status_ = e;
  firstError_ = what + ": " + std::to_string(e) + " " + qt::GetMoviesErrorText();
}

BuiltTrack& MovieBuilder::build(const TrackShape& shape) {
  // The record is added before anything can fail, so a reference can be returned in every case;
  // its track and media may then be null. addVideo keeps the address, so elements of tracks_ must
  // stay where they are as more are added.
  BuiltTrack& bt = tracks_.emplace_back();
  bt.mediaType = shape.mediaType;
  bt.timeScale = shape.timeScale;
  bt.width = shape.width;
  bt.height = shape.height;
  bt.description = shape.description;
  if (!movie_) return bt;
  // Counted after the record was added, so the first track is number 1. It seeds the generated
  // samples.
  const int number = static_cast<int>(tracks_.size());

  bt.track = qt::NewMovieTrack(movie_.get(), shape.width, shape.height, shape.volume);
  if (!bt.track) {
    fail(qt::GetMoviesError() ? qt::GetMoviesError() : qt::invalidTrack, "NewMovieTrack");
    return bt;
  }
  bt.media = qt::NewTrackMedia(bt.track, shape.mediaType, shape.timeScale, nullptr, 0);
  if (!bt.media) {
    fail(qt::GetMoviesError() ? qt::GetMoviesError() : qt::invalidMedia, "NewTrackMedia");
    return bt;
  }
  // Without a description no samples are added, and the default edit below is left out too; the
  // track and its media exist but stay empty.
  if (!shape.description.empty()) {
    fail(qt::BeginMediaEdits(bt.media), "BeginMediaEdits");
    qt::OwnedHandle desc = handleOf(shape.description);
    // The durations decide how many samples there are. Where samples or sampleFlags is shorter,
    // the bytes are generated and the flags are 0.
    for (std::size_t i = 0; i < shape.durations.size(); ++i) {
      Bytes bytes = i < shape.samples.size() ? shape.samples[i] : sampleBytes(number, i, shape.sampleSize);
      // A zero-size sample still needs a handle to come from.
      qt::OwnedHandle data = bytes.empty() ? qt::NewHandle(0) : handleOf(bytes);
      const short flags = i < shape.sampleFlags.size() ? shape.sampleFlags[i] : 0;
      fail(qt::AddMediaSample(bt.media, data.get(), 0, bytes.size(), shape.durations[i], desc.get(), 1, flags, nullptr),
           "AddMediaSample #" + std::to_string(i));
      // The bytes are moved into the record only after AddMediaSample has used their size.
      bt.samples.push_back(std::move(bytes));
      bt.durations.push_back(shape.durations[i]);
    }
    fail(qt::EndMediaEdits(bt.media), "EndMediaEdits");
  }
  if (shape.edits.empty()) {
    // With no edits given, one edit plays the whole media from time 0 at rate 1.0, which is
    // 0x10000 in 16.16. A total of zero inserts nothing.
    const qt::TimeValue total = std::accumulate(shape.durations.begin(), shape.durations.end(), qt::TimeValue{0});
    if (total > 0 && !shape.description.empty())
      fail(qt::InsertMediaIntoTrack(bt.track, 0, 0, total, 0x10000), "InsertMediaIntoTrack");
  } else {
    for (const Edit& e : shape.edits)
      fail(qt::InsertMediaIntoTrack(bt.track, e.trackStart, e.mediaTime, e.mediaDuration, e.rate),
           "InsertMediaIntoTrack");
  }
  qt::SetTrackEnabled(bt.track, shape.enabled);
  return bt;
}

BuiltTrack& MovieBuilder::addTrack(const TrackShape& shape) { return build(shape); }

BuiltTrack& MovieBuilder::addVideo(const VideoShape& v) {
  TrackShape t;
  t.mediaType = v.mediaType;
  t.timeScale = v.timeScale;
  // Track dimensions are 16.16 fixed point: a width of 64 becomes 0x00400000.
  t.width = static_cast<qt::Fixed>(v.width) << 16;
  t.height = static_cast<qt::Fixed>(v.height) << 16;
  t.durations = v.durations;
  t.samples = v.samples;
  // A size of 0 asks for 4 bytes a pixel, so 64x4 gives 1024.
  t.sampleSize = v.sampleSize ? v.sampleSize : static_cast<std::size_t>(v.width) * v.height * 4;
  if (!v.noDescription)
    t.description = imageDescription(v.codec, v.width, v.height, v.depth, v.compressorName, v.extensions, v.dataRefIndex);
  t.edits = v.edits;
  t.enabled = v.enabled;
  BuiltTrack& bt = build(t);
  // Only tracks of the video media type are counted, so a TimecodeShape's referencedBy is an index
  // among these and not among all tracks.
  if (v.mediaType == qt::VideoMediaType) videos_.push_back(&bt);
  return bt;
}

BuiltTrack& MovieBuilder::addTimecode(const TimecodeShape& shape) {
  // A negative or too large index means no video: the track then gets no reference and a width of
  // 0.
  const BuiltTrack* video = shape.referencedBy >= 0 && static_cast<std::size_t>(shape.referencedBy) < videos_.size()
                                ? videos_[static_cast<std::size_t>(shape.referencedBy)]
                                : nullptr;
  qt::TimeValue duration = shape.duration;
  if (duration == 0) {
    if (video && video->timeScale > 0) {
      // The duration is converted between time scales: 300 units at 2400 become 3000 at 24000. The
      // product is formed in 64 bits, as it can exceed 32, and the division drops any remainder.
      const long long total = std::accumulate(video->durations.begin(), video->durations.end(), 0LL);
      duration = static_cast<qt::TimeValue>(total * shape.def.fTimeScale / video->timeScale);
    } else {
      // As many units as the time scale has, which is one second.
      duration = shape.def.fTimeScale;
    }
  }
  TrackShape t;
  t.mediaType = qt::TimeCodeMediaType;
  t.timeScale = shape.def.fTimeScale;
  t.width = video ? video->width : 0;
  t.height = 20 << 16;
  t.description = timecodeDescription(shape.def, shape.descFlags, shape.dataRefIndex);
  t.enabled = shape.enabled;
  // A timecode sample is one frame number in four big-endian bytes.
  auto frameBytes = [](std::int32_t frame) {
    Bytes b;
    putBE32(b, static_cast<std::uint32_t>(frame));
    return b;
  };
  t.durations.push_back(duration);
  t.samples.push_back(frameBytes(shape.startFrame));
  // Further samples follow the first with durations of their own. The first is not shortened for
  // them, so a derived duration still spans the whole video.
  for (const auto& [frame, d] : shape.moreSamples) {
    t.durations.push_back(d);
    t.samples.push_back(frameBytes(frame));
  }
  BuiltTrack& bt = build(t);
  if (video && bt.track && video->track) addReference(*video, bt);
  return bt;
}

BuiltTrack& MovieBuilder::addSound(const SoundShape& s) {
  // The movie services hand a sound description around with its fixed part in host order.
  Bytes d;
  // The size of the fields written here: five of 4 bytes and eight of 2 make 36. Order and types
  // must stay as they are, because each type sets its field's width.
  putHost(d, std::int32_t{36});
  putHost(d, s.format);
  putHost(d, std::int32_t{0});
  putHost(d, std::int16_t{0});
  putHost(d, std::int16_t{1});   // data reference index
  putHost(d, std::int16_t{0});   // version
  putHost(d, std::int16_t{0});   // revision
  putHost(d, std::int32_t{0});   // vendor
  putHost(d, static_cast<std::int16_t>(s.channels));
  putHost(d, static_cast<std::int16_t>(s.bitsPerSample));
  putHost(d, std::int16_t{0});   // compression ID
  putHost(d, std::int16_t{0});   // packet size
  // The shift is done unsigned because common rates reach the top bit: 48000 becomes 0xBB800000.
  // The integer part has 16 bits, so rates up to 65535 fit.
  putHost(d, static_cast<std::uint32_t>(s.timeScale) << 16);  // sample rate, 16.16
  TrackShape t;
  t.mediaType = qt::SoundMediaType;
  t.timeScale = s.timeScale;
  // Full volume in 8.8 fixed point.
  t.volume = 0x100;
  t.durations = s.durations;
  t.sampleSize = s.sampleSize;
  t.description = d;
  return build(t);
}

BuiltTrack& MovieBuilder::addClosedCaption(const ClosedCaptionShape& c) {
  qt::SampleDescription head{};
  head.descSize = sizeof head;
  head.dataFormat = qt::FOUR_CHAR_CODE("c608");
  head.dataRefIndex = 1;
  Bytes d;
  putHost(d, head);
  TrackShape t;
  t.mediaType = qt::ClosedCaptionMediaType;
  t.timeScale = c.timeScale;
  t.durations = c.durations;
  t.description = d;
  for (std::size_t i = 0; i < c.durations.size(); ++i) {
    // One cdat atom with a byte pair of CEA-608 data per sample.
    Bytes s;
    // The atom's size is 4 for the size, 4 for the type and 2 for the byte pair. The second data
    // byte rises with the index, so neighbouring samples differ.
    putBE32(s, 10);
    putBE32(s, qt::FOUR_CHAR_CODE("cdat"));
    s.push_back(static_cast<std::uint8_t>(0x94));
    s.push_back(static_cast<std::uint8_t>(0x20 + i));
    t.samples.push_back(s);
  }
  return build(t);
}

void MovieBuilder::addReference(const BuiltTrack& from, const BuiltTrack& to, qt::OSType refType) {
  // A track that could not be created has already recorded its error, so nothing more is reported
  // here.
  if (!from.track || !to.track) return;
  long index = 0;
  fail(qt::AddTrackReference(from.track, to.track, refType, &index), "AddTrackReference");
}

qt::OSErr MovieBuilder::write(const std::string& path, const WriteOptions& options) {
  // Nothing is written once a step of building has failed. Errors of the write itself are only
  // returned and leave status_ unchanged.
  if (status_ != qt::noErr) return status_;
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  qt::OSErr e = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
  if (e != qt::noErr) return e;
  long flags = qt::flattenAddMovieToDataFork;
  if (options.moovFirst) flags |= qt::flattenForceMovieResourceBeforeMovieData;
  // A file already at the path is replaced. The call gives back a movie of its own, separate from
  // movie_, and a null one means failure.
  qt::OwnedMovie flat = qt::FlattenMovieDataToDataRef(movie_.get(), flags, ref.get(), refType, options.creator,
                                                      qt::smSystemScript,
                                                      qt::createMovieFileDeleteCurFile | qt::createMovieFileDontCreateResFile);
  if (!flat) {
    e = qt::GetMoviesError();
    return e != qt::noErr ? e : qt::ioErr;
  }
  return qt::noErr;
}

std::string writeVideoMovie(const std::string& path, int frames, std::int16_t width, std::int16_t height) {
  VideoShape shape;
  shape.width = width;
  shape.height = height;
  // Every frame lasts 100 units of the shape's default time scale.
  shape.durations.assign(static_cast<std::size_t>(frames), 100);
  MovieBuilder b;
  b.addVideo(shape);
  // A non-fatal check, since gtest's fatal ones need a function returning void. The path is
  // returned even when writing failed, with the failure recorded against the running test.
  EXPECT_EQ(b.write(path), qt::noErr) << b.firstError();
  return path;
}

}  // namespace m2dtest
