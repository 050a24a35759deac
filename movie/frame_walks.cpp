// The movie and media walks: frame counts, the first frame's duration and the average duration;
// and the start offsets derived from them.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "movie/MyMovie.h"
#include "platform/foundation/assertion_handler.h"
#include "platform/foundation/system_log.h"

namespace {

constexpr short kFirstStepFlags = qt::nextTimeMediaSample | qt::nextTimeEdgeOK;  // 0x4001
constexpr short kNextStepFlags = qt::nextTimeMediaSample;

// A 64-bit time held to what a time value can say; hostile durations reach past it.
qt::TimeValue Saturated(std::int64_t t) {
  return static_cast<qt::TimeValue>(
      std::clamp<std::int64_t>(t, std::numeric_limits<qt::TimeValue>::min(), std::numeric_limits<qt::TimeValue>::max()));
}

// The mean over the frames between the first and the last, rounded half up, worked in single
// precision as the average has always been. A quotient beyond a time value is held at its limit:
// converting it would be undefined.
qt::TimeValue MiddleAverage(std::int64_t middleSpan, std::uint32_t count) {
  const float dividend = static_cast<float>(middleSpan);
  const float divisor = static_cast<float>(count - 2);
  const double rounded = static_cast<double>(dividend / divisor) + 0.5;
  if (rounded >= static_cast<double>(std::numeric_limits<qt::TimeValue>::max())) {
    return std::numeric_limits<qt::TimeValue>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<qt::TimeValue>::min())) {
    return std::numeric_limits<qt::TimeValue>::min();
  }
  return static_cast<qt::TimeValue>(rounded);
}

// Half the sum of two durations, truncated toward zero, without overflowing 32 bits.
qt::TimeValue HalfSum(qt::TimeValue a, qt::TimeValue b) {
  return static_cast<qt::TimeValue>((static_cast<std::int64_t>(a) + b) / 2);
}

// How much longer than the average the first frame lasts, 0 when it does not.
qt::TimeValue ExcessOver(qt::TimeValue first, qt::TimeValue average) {
  return first > average ? Saturated(static_cast<std::int64_t>(first) - average) : 0;
}

void ReportFailure(const char* method, int line, const char* description) {
  ns::HandleFailureInMethod(method, "MyMovie", "MyMovie", line, description);
}

}  // namespace

std::uint32_t MyMovie::countMovieFrames(qt::Movie movie) {
  m_firstMovieFrameDuration = 0;
  if (movie == nullptr) {
    ReportFailure("countMovieFrames:", 321, "NULL movie in countMovieFrames");
    return 0;
  }
  const qt::OSType video = qt::VideoMediaType;
  const qt::Fixed forward = qt::X2Fix(1.0);

  qt::TimeValue time = -1;
  qt::TimeValue duration = 0;
  qt::GetMovieNextInterestingTime(movie, kFirstStepFlags, 1, &video, 0, forward, &time, &duration);
  m_firstMovieFrameDuration = duration;
  std::uint32_t count = (qt::GetMoviesError() == qt::noErr && time >= 0) ? 1 : 0;
  const qt::TimeValue firstStart = time;
  qt::TimeValue lastStart = time;
  qt::TimeValue lastDuration = 0;

  while (time >= 0) {
    qt::TimeValue next = -1;
    qt::TimeValue nextDuration = 0;
    qt::GetMovieNextInterestingTime(movie, kNextStepFlags, 1, &video, time, forward, &next, &nextDuration);
    if (qt::GetMoviesError() != qt::noErr) {
      ns::NSLog("GetMovieNextInterestingTime error\n", ns::LogKind::failure);
    } else if (next >= 0) {
      ++count;
      lastStart = next;
      lastDuration = nextDuration;
    }
    // A step that does not move forward would repeat for ever: the walk ends there.
    if (next >= 0 && next <= time) break;
    time = next;
  }

  if (count >= 3) {
    // Over the video's own span, which a longer soundtrack or a leading empty edit does not inflate.
    const std::int64_t span = static_cast<std::int64_t>(lastStart) + lastDuration - firstStart;
    const auto middle = static_cast<std::int32_t>(span - m_firstMovieFrameDuration - lastDuration);
    m_avgMovieFrameDuration = MiddleAverage(middle, count);
  } else if (count == 2) {
    m_avgMovieFrameDuration = HalfSum(lastDuration, m_firstMovieFrameDuration);
  } else {
    m_avgMovieFrameDuration = m_firstMovieFrameDuration;
  }
  return count;
}

std::uint32_t MyMovie::countMediaFrames(qt::Media media) {
  m_firstFrameDuration = 0;
  if (media == nullptr) {
    ReportFailure("countMediaFrames:", 390, "NULL Media in countMediaFrames");
    return 0;
  }
  const qt::Fixed forward = qt::X2Fix(1.0);

  qt::TimeValue time = -1;
  qt::TimeValue duration = 0;
  qt::GetMediaNextInterestingTime(media, kFirstStepFlags, 0, forward, &time, &duration);
  m_firstFrameDuration = duration;
  std::uint32_t count = (qt::GetMoviesError() == qt::noErr && time >= 0) ? 1 : 0;
  std::uint32_t sum = 0;
  qt::TimeValue lastDuration = 0;

  while (time >= 0) {
    qt::TimeValue next = -1;
    qt::TimeValue nextDuration = 0;
    qt::GetMediaNextInterestingTime(media, kNextStepFlags, time, forward, &next, &nextDuration);
    if (qt::GetMoviesError() != qt::noErr) {
      ReportFailure("countMediaFrames:", 406, "GetMediaNextInterestingTime error");
      return count;
    }
    if (next >= 0) {
      ++count;
      lastDuration = nextDuration;
      sum += static_cast<std::uint32_t>(nextDuration);
    }
    if (next >= 0 && next <= time) break;  // no progress: end the walk rather than repeat
    time = next;
  }

  if (count >= 3) {
    m_avgDuration = MiddleAverage(static_cast<std::uint32_t>(sum - static_cast<std::uint32_t>(lastDuration)), count);
  } else if (count == 2) {
    m_avgDuration = HalfSum(lastDuration, m_firstFrameDuration);
  } else {
    m_avgDuration = m_firstFrameDuration;
  }
  return count;
}

qt::TimeValue MyMovie::firstFrameStartTime() const { return ExcessOver(m_firstFrameDuration, m_avgDuration); }

qt::TimeValue MyMovie::firstFrameMovieStartTime() const {
  return ExcessOver(m_firstMovieFrameDuration, m_avgMovieFrameDuration);
}
