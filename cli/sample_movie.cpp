/*
 * Builds a movie from a drawn test pattern and writes it out as one file. MakeSampleMovie checks
 * the shape, fills a video track with a sample per frame, adds a timecode track with a single
 * sample, links the two by a track reference and then flattens the result to the path. Both media
 * go through the same order: begin edits, add samples, end edits, insert into the track.
 * FirstFailure carries the first bad status through to the return value.
 */
#include "cli/sample_movie.h"

#include <cstring>
#include <vector>

#include "platform/foundation/byte_order.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/core/sample_descriptions.h"

namespace cli {
namespace {

// A frame's duration in these units must be whole: 24 fps gives 100, 25 gives 96 and 30 gives 80.
constexpr qt::TimeScale kMediaScale = 2400;

// Seven 75% colour bars over a grey ramp, and a white square that moves one step per frame, so
// that every frame differs from the others.
void drawFrame(std::uint8_t* out, const SampleMovieShape& shape, std::int32_t frame) {
  static constexpr std::uint32_t kBars[7][3] = {{767, 767, 767}, {767, 767, 0}, {0, 767, 767}, {0, 767, 0},
                                                {767, 0, 767},   {767, 0, 0},   {0, 0, 767}};
  const int w = shape.width;
  const int h = shape.height;
  const int box = h / 6 > 0 ? h / 6 : 1;
  // The last frame puts the box flush with the right edge: at 640x360 with 48 frames, box is 60
  // and boxX goes from 0 through 12 to 580. A single frame would divide by zero, so it stays at 0.
  const int boxX = shape.frames > 1 ? (w - box) * frame / (shape.frames - 1) : 0;
  const int boxY = h / 3;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t r, g, b;
      if (x >= boxX && x < boxX + box && y >= boxY && y < boxY + box) {
        r = g = b = 1023;
      } else if (y < h * 3 / 4) {
        // At width 640, x = 91 gives 637 / 640, bar 0, and x = 92 gives 644 / 640, bar 1; x stays
        // below w, so the index stays below 7.
        const auto& bar = kBars[x * 7 / w];
        r = bar[0];
        g = bar[1];
        b = bar[2];
      } else {
        r = g = b = static_cast<std::uint32_t>(x * 1023 / (w > 1 ? w - 1 : 1));
      }
      ns::StoreBE32(out + (static_cast<std::size_t>(y) * w + x) * 4, PackR10k(r, g, b));
    }
  }
}

// The r10k image description in the in-memory layout, followed by a DpxE extension holding 1:
// the sample data are big-endian, as ffmpeg marks its r10k tracks.
qt::OwnedHandle makeImageDescription(const SampleMovieShape& shape) {
  qt::ImageDescription d{};
  constexpr std::size_t kExtensionSize = 12;
  // idSize counts the extension too, so a reader of the handle can tell that bytes follow the
  // struct.
  d.idSize = static_cast<std::int32_t>(sizeof d + kExtensionSize);
  d.cType = qt::FOUR_CHAR_CODE("r10k");
  d.dataRefIndex = 1;
  d.width = shape.width;
  d.height = shape.height;
  d.hRes = 72 << 16;
  d.vRes = 72 << 16;
  d.frameCount = 1;
  static constexpr char kName[] = "AJA Kona 10-bit RGB";
  // A Pascal string: the length byte, 19 here, and then the characters without the closing NUL.
  d.name[0] = static_cast<std::uint8_t>(sizeof kName - 1);
  std::memcpy(d.name + 1, kName, sizeof kName - 1);
  d.depth = 24;
  d.clutID = -1;
  std::vector<std::uint8_t> bytes(sizeof d + kExtensionSize);
  std::memcpy(bytes.data(), &d, sizeof d);
  // The extension's size comes first and counts itself, the type and the value: 4 + 4 + 4 = 12.
  ns::StoreBE32(bytes.data() + sizeof d, kExtensionSize);
  ns::StoreBE32(bytes.data() + sizeof d + 4, qt::FOUR_CHAR_CODE("DpxE"));
  ns::StoreBE32(bytes.data() + sizeof d + 8, 1);
  return qt::NewHandleFromBytes(bytes.data(), bytes.size());
}

qt::OwnedHandle makeTimecodeDescription(const SampleMovieShape& shape) {
  qt::TimeCodeDescription d{};
  d.descSize = sizeof d;
  d.dataFormat = qt::TimeCodeMediaType;
  d.dataRefIndex = 1;
  // Timecode wraps at 24 hours and has no drop-frame flag; at 24 fps a frame lasts 2400 / 24 = 100
  // units.
  d.timeCodeDef.flags = qt::tc24HourMax;
  d.timeCodeDef.fTimeScale = kMediaScale;
  d.timeCodeDef.frameDuration = kMediaScale / shape.fps;
  d.timeCodeDef.numFrames = static_cast<std::uint8_t>(shape.fps);
  return qt::NewHandleFromBytes(&d, sizeof d);
}

// Keeps the first failure: its status and the call's name.
struct FirstFailure {
  qt::OSErr status = qt::noErr;
  const char* call = nullptr;
  // Returns whether all checks so far succeeded, not just this one: after a failure it stays
  // false, and later statuses are not kept.
  bool check(qt::OSErr s, const char* name) {
    if (s != qt::noErr && status == qt::noErr) {
      status = s;
      call = name;
    }
    return status == qt::noErr;
  }
};

}  // namespace

qt::OSErr MakeSampleMovie(const std::string& path, const SampleMovieShape& shape, std::string* failedCall) {
  FirstFailure f;
  auto done = [&]() {
    if (failedCall) *failedCall = f.call ? f.call : "";
    return f.status;
  };
  // numFrames is a single byte, hence the limit of 255; an fps such as 29, which leaves a
  // remainder in 2400, has no whole frame duration.
  if (shape.width <= 0 || shape.height <= 0 || shape.frames <= 0 || shape.fps <= 0 || kMediaScale % shape.fps != 0 ||
      shape.fps > 255) {
    f.check(qt::paramErr, "MakeSampleMovie");
    return done();
  }
  const qt::TimeValue frameDuration = kMediaScale / shape.fps;
  const qt::TimeValue mediaDuration = frameDuration * shape.frames;

  qt::OwnedMovie movie = qt::NewMovie(0);
  if (!movie && !f.check(qt::GetMoviesError() ? qt::GetMoviesError() : qt::memFullErr, "NewMovie")) return done();

  // Video: one r10k sample per frame.
  qt::Track video = qt::NewMovieTrack(movie.get(), shape.width << 16, shape.height << 16, 0);
  if (!f.check(qt::GetMoviesError(), "NewMovieTrack")) return done();
  qt::Media videoMedia = qt::NewTrackMedia(video, qt::VideoMediaType, kMediaScale, nullptr, 0);
  if (!f.check(qt::GetMoviesError(), "NewTrackMedia")) return done();
  if (!f.check(qt::BeginMediaEdits(videoMedia), "BeginMediaEdits")) return done();
  const qt::OwnedHandle imageDesc = makeImageDescription(shape);
  const std::size_t frameBytes = static_cast<std::size_t>(shape.width) * shape.height * 4;
  qt::OwnedHandle frame = qt::NewHandle(static_cast<qt::Size>(frameBytes));
  if (!imageDesc || !frame) {
    f.check(qt::memFullErr, "NewHandle");
    return done();
  }
  for (std::int32_t i = 0; i < shape.frames; ++i) {
    drawFrame(frame->data(), shape, i);
    if (!f.check(qt::AddMediaSample(videoMedia, frame.get(), 0, frameBytes, frameDuration, imageDesc.get(), 1, 0,
                                    nullptr),
                 "AddMediaSample")) {
      return done();
    }
  }
  if (!f.check(qt::EndMediaEdits(videoMedia), "EndMediaEdits")) return done();
  // Samples belong to the media until this puts them on the track's timeline; 0x10000 is a rate of
  // 1.0 in 16.16 fixed point.
  if (!f.check(qt::InsertMediaIntoTrack(video, 0, 0, mediaDuration, 0x10000), "InsertMediaIntoTrack")) return done();

  // Timecode: one sample, the frame number of the first frame, lasting the whole movie.
  qt::Track timecode = qt::NewMovieTrack(movie.get(), 0, 0, 0);
  if (!f.check(qt::GetMoviesError(), "NewMovieTrack")) return done();
  qt::Media timecodeMedia = qt::NewTrackMedia(timecode, qt::TimeCodeMediaType, kMediaScale, nullptr, 0);
  if (!f.check(qt::GetMoviesError(), "NewTrackMedia")) return done();
  if (!f.check(qt::BeginMediaEdits(timecodeMedia), "BeginMediaEdits")) return done();
  const qt::OwnedHandle tcDesc = makeTimecodeDescription(shape);
  std::uint8_t startBytes[4];
  // The default 86400 is 0x15180, stored as the bytes 00 01 51 80.
  ns::StoreBE32(startBytes, static_cast<std::uint32_t>(shape.startFrame));
  const qt::OwnedHandle tcSample = qt::NewHandleFromBytes(startBytes, sizeof startBytes);
  if (!tcDesc || !tcSample) {
    f.check(qt::memFullErr, "NewHandle");
    return done();
  }
  if (!f.check(qt::AddMediaSample(timecodeMedia, tcSample.get(), 0, sizeof startBytes, mediaDuration, tcDesc.get(), 1,
                                  0, nullptr),
               "AddMediaSample")) {
    return done();
  }
  if (!f.check(qt::EndMediaEdits(timecodeMedia), "EndMediaEdits")) return done();
  if (!f.check(qt::InsertMediaIntoTrack(timecode, 0, 0, mediaDuration, 0x10000), "InsertMediaIntoTrack")) {
    return done();
  }
  long referenceIndex = 0;
  if (!f.check(qt::AddTrackReference(video, timecode, qt::TimeCodeTrackReferenceType, &referenceIndex),
               "AddTrackReference")) {
    return done();
  }

  qt::OwnedHandle dataRef;
  qt::OSType dataRefType = 0;
  if (!f.check(qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTPOSIXPathStyle, 0, &dataRef, &dataRefType),
               "QTNewDataReferenceFromFullPathCFString")) {
    return done();
  }
  // The flags put the movie header ahead of the sample data and replace a file already at the
  // path.
  const qt::OwnedMovie flattened = qt::FlattenMovieDataToDataRef(
      movie.get(), qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData, dataRef.get(),
      dataRefType, qt::FOUR_CHAR_CODE("TVOD"), qt::smSystemScript,
      qt::createMovieFileDeleteCurFile | qt::createMovieFileDontCreateResFile);
  // Without ioErr, a null result with no error set would be returned as noErr.
  if (!flattened) f.check(qt::GetMoviesError() ? qt::GetMoviesError() : qt::ioErr, "FlattenMovieDataToDataRef");
  return done();
}

}  // namespace cli
