// The video media's real average sample duration, for the timecode operations: right after opening
// m_avgDuration is only a placeholder, and a rate derived from it would be wrong.
#include <cstdint>
#include <limits>

#include "movie/MyMovie.h"

qt::TimeValue MyMovie::videoMediaAverageSampleDuration() const {
  if (m_movieMedia == nullptr) return 0;
  const long count = qt::GetMediaSampleCount(m_movieMedia);
  if (count <= 0) return 0;
  qt::TimeValue firstTime = -1, firstDuration = 0;
  qt::SampleNumToMediaTime(m_movieMedia, 1, &firstTime, &firstDuration);
  if (firstTime < 0) return 0;
  if (count == 1) return firstDuration;
  qt::TimeValue secondTime = -1, secondDuration = 0;
  qt::SampleNumToMediaTime(m_movieMedia, 2, &secondTime, &secondDuration);
  if (secondTime < 0) return 0;
  if (count == 2) {
    return static_cast<qt::TimeValue>((static_cast<std::int64_t>(firstDuration) + secondDuration) / 2);
  }
  // Samples are laid end to end, so the durations of samples 2 .. n-1 add up to the distance from
  // the start of sample 2 to the start of sample n: the walk's sum without the first and last.
  qt::TimeValue lastTime = -1, lastDuration = 0;
  qt::SampleNumToMediaTime(m_movieMedia, count, &lastTime, &lastDuration);
  if (lastTime < 0) return 0;
  const std::uint32_t between = static_cast<std::uint32_t>(lastTime) - static_cast<std::uint32_t>(secondTime);
  const float mean = static_cast<float>(between) / static_cast<float>(static_cast<std::uint32_t>(count - 2));
  const double rounded = static_cast<double>(mean) + 0.5;
  if (rounded >= static_cast<double>(std::numeric_limits<qt::TimeValue>::max())) {
    return std::numeric_limits<qt::TimeValue>::max();
  }
  return static_cast<qt::TimeValue>(rounded);
}
