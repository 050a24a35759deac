// Timecode as text: from the movie's timecode track through the timecode services, or invented from
// the video's frame rate when the movie had none when it was opened.
#include <cstdint>
#include <string>

#include "movie/MyMovie.h"
#include "movie/invented_timecode.h"

namespace {

constexpr const char* kNoTimecodeText = "--:--:--:--";

// A movie time over an average frame duration, truncating toward zero; 0 frames when the movie has
// no video samples to give an average.
std::int32_t FramesIn(qt::TimeValue time, qt::TimeValue avgFrameDuration) {
  if (avgFrameDuration == 0) return 0;
  // In 64 bits, so that INT32_MIN / -1 cannot trap; the result is taken back to 32 bits.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(time) / avgFrameDuration);
}

}  // namespace

std::int32_t MyMovie::framesInMovieTime(qt::TimeValue time) const {
  const qt::TimeValue average = avgMovieFrameDuration();
  std::int64_t units = 0, samples = 0;
  const qt::TimeScale movieScale = m_movie != nullptr ? qt::GetMovieTimeScale(m_movie) : 0;
  const qt::TimeScale mediaScale = m_movieMedia != nullptr ? qt::GetMediaTimeScale(m_movieMedia) : 0;
  if (movieScale <= 0 || mediaScale <= 0 || !videoMediaMiddleSpan(&units, &samples) || units <= 0) {
    return FramesIn(time, average);
  }
  // A frame lasts units x movieScale / (samples x mediaScale) of movie time, exactly: at a movie
  // time scale of 1000 a frame of 24 a second lasts 41.67 units, and dividing by the rounded 42
  // loses a frame every two seconds. The exact ratio is taken only where the rounded average is its
  // rounding (an edit at another rate makes the movie's frames longer or shorter than the media's).
  __extension__ using Wide = __int128;  // products of three 32-bit values
  const Wide perFrame = static_cast<Wide>(units) * movieScale;
  const Wide frameScale = static_cast<Wide>(samples) * mediaScale;
  const Wide off = 2 * perFrame - 2 * static_cast<Wide>(average) * frameScale;
  if (off > frameScale || -off > frameScale) return FramesIn(time, average);
  const Wide frames = static_cast<Wide>(time) * frameScale / perFrame;  // toward zero
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(frames)));
}

std::string MyMovie::timecodeTrackText(const qt::TimeCodeDef& def, const qt::TimeCodeRecord& rec) const {
  unsigned char counted[32] = {};
  const qt::MediaHandler handler = m_tcMedia != nullptr ? qt::GetMediaHandler(m_tcMedia) : nullptr;
  if (handler == nullptr) return kNoTimecodeText;
  if (qt::TCTimeCodeToString(handler, &def, &rec, counted) != qt::noErr) return kNoTimecodeText;
  const std::size_t length = counted[0] < 31 ? counted[0] : 31;
  return std::string(reinterpret_cast<const char*>(counted + 1), length);
}

std::string MyMovie::getTimecodeStringAtTime(qt::TimeValue movieTime) {
  if (!m_bGotTimecode) return inventTimecodeStringAtMovieTime(movieTime, false);
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  if (getTimeCodeAtTime(movieTime, &def, &rec) != qt::noErr) return kNoTimecodeText;
  return timecodeTrackText(def, rec);
}

std::string MyMovie::getTimecodeStringForFrameCount(std::int32_t frames) {
  if (!m_bGotTimecode) return inventTimecodeStringForFrameCount(frames, false);
  const qt::MediaHandler handler = m_tcMedia != nullptr ? qt::GetMediaHandler(m_tcMedia) : nullptr;
  if (handler == nullptr) return kNoTimecodeText;
  // The definition in force at the start of the track; the count is a length, so the track's own
  // starting label is not added.
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord atStart{};
  long startFrame = 0;
  if (qt::TCGetTimeCodeAtTime(handler, 0, &startFrame, &def, &atStart, nullptr) != qt::noErr) {
    return kNoTimecodeText;
  }
  qt::TimeCodeRecord rec{};
  if (qt::TCFrameNumberToTimeCode(handler, frames, &def, &rec) != qt::noErr) return kNoTimecodeText;
  return timecodeTrackText(def, rec);
}

std::string MyMovie::getTimecodeStringForTimeDifference(qt::TimeValue difference) {
  return getTimecodeStringForFrameCount(framesInMovieTime(difference));
}

std::string MyMovie::getDurationAsTimecodeString() {
  std::int32_t frames = frameCount();
  if (m_movie != nullptr) frames = framesInMovieTime(qt::GetMovieDuration(m_movie));
  return getTimecodeStringForFrameCount(frames);
}

std::string MyMovie::inventTimecodeStringAtMovieTime(qt::TimeValue movieTime, bool dropFrame) {
  return inventTimecodeStringForFrameCount(framesInMovieTime(movieTime), dropFrame);
}

std::string MyMovie::inventTimecodeStringForFrameCount(std::int32_t frames, bool dropFrame) {
  std::uint32_t rate = 30;
  if (m_movieMedia != nullptr) {
    rate = movie::InventedTimecodeRate(qt::GetMediaTimeScale(m_movieMedia), videoMediaAverageSampleDuration());
  }
  return movie::InventTimecodeText(static_cast<std::uint32_t>(frames), rate, dropFrame);
}
