// The video media's real average sample duration, for the timecode operations: right after opening
// m_avgDuration is only a placeholder, and a rate derived from it would be wrong.
#include <cstdint>
#include <limits>

#include "movie/MyMovie.h"

bool MyMovie::videoMediaMiddleSpan(std::int64_t* units, std::int64_t* samples) const {
  *units = 0;
  *samples = 0;
  if (m_movieMedia == nullptr) return false;
  const long count = qt::GetMediaSampleCount(m_movieMedia);
  if (count <= 0) return false;
  qt::TimeValue firstTime = -1, firstDuration = 0;
  qt::SampleNumToMediaTime(m_movieMedia, 1, &firstTime, &firstDuration);
  if (firstTime < 0) return false;
  if (count == 1) {
    *units = firstDuration;
    *samples = 1;
    return true;
  }
  qt::TimeValue secondTime = -1, secondDuration = 0;
  qt::SampleNumToMediaTime(m_movieMedia, 2, &secondTime, &secondDuration);
  if (secondTime < 0) return false;
  if (count == 2) {
    *units = static_cast<std::int64_t>(firstDuration) + secondDuration;
    *samples = 2;
    return true;
  }
  // Samples are laid end to end, so the durations of samples 2 .. n-1 add up to the distance from
  // the start of sample 2 to the start of sample n: the walk's sum without the first and last.
  qt::TimeValue lastTime = -1, lastDuration = 0;
  qt::SampleNumToMediaTime(m_movieMedia, count, &lastTime, &lastDuration);
  if (lastTime < 0) return false;
  *units = static_cast<std::uint32_t>(lastTime) - static_cast<std::uint32_t>(secondTime);
  *samples = count - 2;
  return true;
}

qt::TimeValue MyMovie::videoMediaAverageSampleDuration() const {
  std::int64_t units = 0, samples = 0;
  if (!videoMediaMiddleSpan(&units, &samples)) return 0;
  // One or two samples: their duration, or their sum halved toward zero; more: rounded half up.
  if (qt::GetMediaSampleCount(m_movieMedia) <= 2) return static_cast<qt::TimeValue>(units / samples);
  const float mean = static_cast<float>(static_cast<std::uint32_t>(units)) / static_cast<float>(samples);
  const double rounded = static_cast<double>(mean) + 0.5;
  if (rounded >= static_cast<double>(std::numeric_limits<qt::TimeValue>::max())) {
    return std::numeric_limits<qt::TimeValue>::max();
  }
  return static_cast<qt::TimeValue>(rounded);
}
