// The movie source on the conversion's path, per frame: frameCount, pixelDataForFrame and
// dpxTimecodeForFrame over every frame of movies of 1,000 / 10,000 / 100,000 frames built with our
// writer (24 fps video in 12288ths, as ffmpeg writes it, and a timecode track from 01:00:00:00).
// Prints the cost per frame of each call at each size; it must stay flat as the movie grows.
//
//   movie_source_bench [DIR] [MAX_FRAMES]   movies are built in DIR (default: a temporary folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "movie/MyMovie.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Adds a track holding count samples of the same size, duration and description. BuildMovie uses
// it for both tracks: many short samples for the video, a single long one for the timecode.
// outTrack is set only on success.
qt::OSErr AddOneSampleTrack(qt::Movie movie, qt::OSType type, qt::TimeScale scale, const void* desc,
                            std::size_t descSize, const std::vector<std::uint8_t>& bytes, long count,
                            qt::TimeValue duration, qt::Track* outTrack) {
  qt::Track track = qt::NewMovieTrack(movie, 16 << 16, 8 << 16, 0);
  qt::Media media = track ? qt::NewTrackMedia(track, type, scale, nullptr, 0) : nullptr;
  if (!media) return qt::GetMoviesError();
  qt::OwnedHandle d = qt::NewHandleFromBytes(desc, descSize);
  qt::OwnedHandle data = qt::NewHandleFromBytes(bytes.data(), bytes.size());
  if (!d || !data) return qt::memFullErr;
  if (qt::OSErr e = qt::BeginMediaEdits(media); e != qt::noErr) return e;
  for (long i = 0; i < count; ++i) {
    // Distinct bytes per video frame, so that every fetch really reads its own sample.
    if (type == qt::VideoMediaType) {
      // Video frames carry their number in the first two bytes, low byte first: frame 300 starts
      // with 44, 1. Measure checks the first of them. The other samples keep the bytes they were
      // given.
      data->data()[0] = static_cast<std::uint8_t>(i);
      data->data()[1] = static_cast<std::uint8_t>(i >> 8);
    }
    if (qt::OSErr e = qt::AddMediaSample(media, data.get(), 0, bytes.size(), duration, d.get(), 1, 0, nullptr);
        e != qt::noErr)
      return e;
  }
  if (qt::OSErr e = qt::EndMediaEdits(media); e != qt::noErr) return e;
  // The track is as long as all samples together: 1,000 frames of 512 make 512,000 units, at
  // normal speed.
  if (qt::OSErr e = qt::InsertMediaIntoTrack(track, 0, 0, duration * static_cast<qt::TimeValue>(count), 0x10000);
      e != qt::noErr)
    return e;
  *outTrack = track;
  return qt::noErr;
}

// Makes the video track, then the timecode track, then the link between them, and flattens last so
// that the file holds all of it.
qt::OSErr BuildMovie(const std::string& path, long frames) {
  qt::OwnedMovie movie = qt::NewMovie(0);
  if (!movie) return qt::GetMoviesError();
  qt::ImageDescription v{};
  v.idSize = sizeof v;
  v.cType = qt::FOUR_CHAR_CODE("r10k");
  v.dataRefIndex = 1;
  v.width = 16;
  v.height = 8;
  v.hRes = v.vRes = 0x480000;
  v.frameCount = 1;
  v.depth = 24;
  v.clutID = -1;
  qt::Track video = nullptr;
  // 512 units of a 12288 scale are 1/24 second.
  if (qt::OSErr e = AddOneSampleTrack(movie.get(), qt::VideoMediaType, 12288, &v, sizeof v,
                                      std::vector<std::uint8_t>(64, 0x5A), frames, 512, &video);
      e != qt::noErr)
    return e;

  qt::TimeCodeDescription tc{};
  tc.descSize = sizeof tc;
  tc.dataFormat = qt::TimeCodeMediaType;
  // The definition repeats the video's timing: 12288 units a second, 512 a frame, 24 frames
  // counted per second, wrapping at 24 hours.
  tc.timeCodeDef = {qt::tc24HourMax, 12288, 512, 24, 0};
  const std::vector<std::uint8_t> start = {0x00, 0x01, 0x51, 0x80};  // frame 86400: 01:00:00:00
  qt::Track timecode = nullptr;
  // One sample spans the whole movie and holds only the starting frame number, so the labels of
  // later frames have to be computed from it.
  if (qt::OSErr e = AddOneSampleTrack(movie.get(), qt::TimeCodeMediaType, 12288, &tc, sizeof tc, start, 1,
                                      512 * static_cast<qt::TimeValue>(frames), &timecode);
      e != qt::noErr)
    return e;
  // The timecode track is not meant to be presented; the reference from the video track is what
  // ties the two together.
  qt::SetTrackEnabled(timecode, false);
  if (qt::OSErr e = qt::AddTrackReference(video, timecode, qt::TimeCodeTrackReferenceType, nullptr); e != qt::noErr)
    return e;

  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  if (qt::OSErr e = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
      e != qt::noErr)
    return e;
  qt::OwnedMovie flat = qt::FlattenMovieDataToDataRef(
      movie.get(), qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData, ref.get(), refType,
      qt::FOUR_CHAR_CODE("TVOD"), qt::smSystemScript, qt::createMovieFileDeleteCurFile);
  // A missing movie always yields an error, ioErr if no other is set, so that the caller cannot
  // take the failure for success.
  return flat ? qt::noErr : (qt::GetMoviesError() != qt::noErr ? qt::GetMoviesError() : qt::ioErr);
}

// Times are seconds per frame; main turns them into nanoseconds. ok drops to false on the first
// mismatch and stays there.
struct PerFrame {
  double frameCount = 0;
  double pixelData = 0;
  double dpxTimecode = 0;
  bool ok = true;
};

// Opens the movie untimed, then runs one timed loop per call. The checks inside the pixel loop are
// part of its time, but cost the same per frame at each size.
PerFrame Measure(const std::string& path, std::int32_t frames) {
  PerFrame r;
  MyMovie movie;
  const auto url = ns::NSURL::fileURLWithPath(path);
  // The frame count is compared too, which catches a file in the folder that has the right name
  // but another length.
  if (!url || movie.initWithURL(*url, true) == nullptr || movie.movie() == nullptr || movie.frameCount() != frames) {
    r.ok = false;
    return r;
  }
  // Accesses to a volatile must be carried out, so the loops that feed it cannot be optimised
  // away.
  volatile std::int64_t sink = 0;
  auto t0 = Clock::now();
  for (std::int32_t k = 0; k < frames; ++k) sink = sink + movie.frameCount();
  r.frameCount = SecondsSince(t0) / frames;

  t0 = Clock::now();
  for (std::int32_t k = 0; k < frames; ++k) {
    std::uint32_t size = 0;
    const qt::Handle h = movie.pixelDataForFrame(k, &size);
    // The first byte is the frame number modulo 256, so frame 300 must start with 44; this shows
    // that the fetch returned the frame asked for.
    if (h == nullptr || size != 64 || h->data()[0] != static_cast<std::uint8_t>(k)) r.ok = false;
    sink = sink + size;
  }
  r.pixelData = SecondsSince(t0) / frames;

  t0 = Clock::now();
  std::uint32_t last = 0;
  // Only the last label is kept and compared.
  for (std::int32_t k = 0; k < frames; ++k) last = movie.dpxTimecodeForFrame(k);
  r.dpxTimecode = SecondsSince(t0) / frames;
  // The last frame's label: 01:00:00:00 advanced by frames - 1 at 24 a second.
  const std::int32_t n = 86400 + frames - 1;
  // At 24 a second an hour has 86400 frames and a minute 1440. For 1,000 frames n is 87399, which
  // gives 1 hour, 0 minutes, 41 seconds and 15 frames.
  const std::uint32_t h = static_cast<std::uint32_t>(n / 86400 % 24), m = static_cast<std::uint32_t>(n / 1440 % 60),
                      s = static_cast<std::uint32_t>(n / 24 % 60), f = static_cast<std::uint32_t>(n % 24);
  // Each decimal digit takes four bits, hours on top, so 01:00:41:15 becomes 0x01004115.
  const std::uint32_t expected = (h / 10) << 28 | (h % 10) << 24 | (m / 10) << 20 | (m % 10) << 16 | (s / 10) << 12 |
                                 (s % 10) << 8 | (f / 10) << 4 | (f % 10);
  if (last != expected) r.ok = false;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "mov2dpx_movie_source_bench";
  const long maxFrames = argc > 2 ? std::atol(argv[2]) : 100000;
  fs::create_directories(dir);
  std::printf("%10s %16s %22s %22s\n", "frames", "frameCount ns", "pixelDataForFrame ns", "dpxTimecodeForFrame ns");
  int status = 0;
  // Sizes grow tenfold from 1,000. A limit below that, or one that is no number, prints just the
  // heading and returns 0.
  for (long frames = 1000; frames <= maxFrames; frames *= 10) {
    const std::string path = (dir / ("source_" + std::to_string(frames) + ".mov")).string();
    // A movie from an earlier run is reused, so building is paid for once per folder.
    if (!fs::exists(path)) {
      if (qt::OSErr e = BuildMovie(path, frames); e != qt::noErr) {
        std::fprintf(stderr, "building %s failed: %d %s\n", path.c_str(), e, qt::GetMoviesErrorText().c_str());
        return 1;
      }
    }
    // A mismatch still prints its row and lets the larger sizes run, but the exit status becomes
    // 1; a failed build stops at once.
    const PerFrame r = Measure(path, static_cast<std::int32_t>(frames));
    if (!r.ok) {
      std::fprintf(stderr, "%s: wrong frame count, bytes or timecode\n", path.c_str());
      status = 1;
    }
    std::printf("%10ld %16.1f %22.1f %22.1f\n", frames, r.frameCount * 1e9, r.pixelData * 1e9, r.dpxTimecode * 1e9);
  }
  return status;
}
