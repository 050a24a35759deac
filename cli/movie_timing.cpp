#include "cli/movie_timing.h"

#include <cmath>
#include <numeric>

namespace cli {
namespace {

std::string Trimmed(const std::string& text) { return !text.empty() && text[0] == ' ' ? text.substr(1) : text; }

// Drop-frame text is invented only where the video really runs at 29.97 or 59.94 (the rows of the
// frame-rate classification, not its fallback for rates it does not know).
bool InventsDropFrame(MyMovie& movie) {
  const qt::Media media = movie.videoMedia();
  if (media == nullptr) return false;
  const double r = MeasuredRate(media);
  return (r >= 29.0 && r < 29.98828) || (r >= 59.0 && r < 59.96875);
}

// The movie time of the first video frame, 0 when none is shown.
qt::TimeValue FirstVideoFrameTime(qt::Movie movie) {
  const qt::OSType vide = qt::VideoMediaType;
  qt::TimeValue time = -1;
  qt::GetMovieNextInterestingTime(movie, qt::nextTimeMediaSample | qt::nextTimeEdgeOK, 1, &vide, 0, 0x10000, &time,
                                  nullptr);
  return time < 0 ? 0 : time;
}

// How many frames of the video fit before a movie time, rounded: movie times are whole units, a
// frame's duration in movie time seldom is (41.67 at 24 a second in ffmpeg's 1000ths), so dividing
// by the whole-unit average would land a frame early.
std::int32_t FramesBefore(MyMovie& movie, qt::TimeValue movieTime) {
  const qt::Media media = movie.videoMedia();
  const double samples = static_cast<double>(qt::GetMediaSampleCount(media));
  const double mediaScale = qt::GetMediaTimeScale(media);
  const double perFrame =
      static_cast<double>(qt::GetMediaDuration(media)) * qt::GetMovieTimeScale(movie.movie()) / (mediaScale * samples);
  if (!(perFrame > 0)) return 0;
  return static_cast<std::int32_t>(std::lround(movieTime / perFrame));
}

}  // namespace

double MeasuredRate(qt::Media media) {
  const double duration = qt::GetMediaDuration(media);
  if (duration <= 0) return 0;
  return static_cast<double>(qt::GetMediaSampleCount(media)) * qt::GetMediaTimeScale(media) / duration;
}

Rational ExactRate(qt::Media media) {
  const std::int64_t duration = qt::GetMediaDuration(media);
  const std::int64_t samples = qt::GetMediaSampleCount(media);
  const std::int64_t scale = qt::GetMediaTimeScale(media);
  if (duration <= 0 || samples <= 0 || scale <= 0) return {};
  // Below 2^31 each, so the product fits.
  const std::int64_t numerator = samples * scale;
  const std::int64_t divisor = std::gcd(numerator, duration);
  return {numerator / divisor, duration / divisor};
}

std::string TimecodeTrackStart(qt::Media media, qt::TimeCodeDef* def) {
  const qt::MediaHandler handler = qt::GetMediaHandler(media);
  qt::TimeCodeRecord rec{};
  long frame = 0;
  if (handler == nullptr || qt::TCGetTimeCodeAtTime(handler, 0, &frame, def, &rec, nullptr) != qt::noErr) {
    return "unreadable";
  }
  unsigned char counted[32] = {};
  if (qt::TCTimeCodeToString(handler, def, &rec, counted) != qt::noErr) return "unreadable";
  return std::string(reinterpret_cast<const char*>(counted + 1), counted[0] < 31 ? counted[0] : 31);
}

MovieTimecode TimecodeOf(MyMovie& movie) {
  MovieTimecode t;
  const qt::TimeValue firstFrame = FirstVideoFrameTime(movie.movie());
  // The duration counts the video's frames. The movie's duration over its average frame duration
  // (a whole number of movie time units) can be a frame off: 2000 / 42 is 47 for 48 frames at 24 a
  // second in ffmpeg's movie time scale of 1000.
  const std::int32_t frames = movie.frameCount();
  if (movie.hasTimeCodeTrack()) {
    t.fromTrack = true;
    // The label of the first picture, where a fragment writer's decoder delay shows it late.
    t.start = movie.getTimecodeStringAtTime(firstFrame - movie.timecodeStartDelay());
    t.duration = movie.getTimecodeStringForFrameCount(frames);
    qt::TimeCodeDef def{};
    if (movie.timecodeMedia() != nullptr && TimecodeTrackStart(movie.timecodeMedia(), &def) != "unreadable") {
      t.dropFrame = (def.flags & qt::tcDropFrame) != 0;
    }
  } else {
    t.dropFrame = InventsDropFrame(movie);
    t.start = Trimmed(movie.inventTimecodeStringForFrameCount(FramesBefore(movie, firstFrame), t.dropFrame));
    t.duration = Trimmed(movie.inventTimecodeStringForFrameCount(frames, t.dropFrame));
  }
  return t;
}

}  // namespace cli
