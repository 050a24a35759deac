// Frame index to media time, from the media's sample table: constant or logarithmic time per
// call, so that reading every frame of a movie costs in proportion to its frame count. Frame k is
// the k-th sample in decoding order; the k-th in display order is the presented frame k.
#include "movie/MyMovie.h"

bool MyMovie::sampleTimeForFrame(std::int32_t frame, qt::TimeValue* time, qt::TimeValue* duration) {
  *time = -1;
  *duration = 0;
  // A negative index names no frame (stepping from the first sample would give frame 0's).
  if (frame < 0) return false;
  const long samples = qt::GetMediaSampleCount(m_movieMedia);
  if (frame >= samples) return false;
  qt::SampleNumToMediaTime(m_movieMedia, static_cast<long>(frame) + 1, time, duration);
  if (qt::GetMoviesError() != qt::noErr) *time = -1;
  return *time >= 0;
}

qt::TimeValue MyMovie::getMediaTimeForFrame(std::int32_t frame) {
  qt::TimeValue time = -1;
  qt::TimeValue duration = 0;
  sampleTimeForFrame(frame, &time, &duration);
  return time;
}

bool MyMovie::presentedTimeForFrame(std::int32_t frame, qt::TimeValue* time, qt::TimeValue* duration) const {
  long sample = 0;
  *time = -1;
  *duration = 0;
  if (frame < 0 || m_movieMedia == nullptr) return false;
  qt::MediaDisplayIndexToSampleNum(m_movieMedia, static_cast<long>(frame) + 1, &sample, time, duration);
  if (qt::GetMoviesError() != qt::noErr || sample < 1) *time = -1;
  return *time >= 0;
}

std::int32_t MyMovie::presentedSampleForFrame(std::int32_t frame) const {
  long sample = 0;
  if (frame < 0 || m_movieMedia == nullptr) return -1;
  qt::MediaDisplayIndexToSampleNum(m_movieMedia, static_cast<long>(frame) + 1, &sample, nullptr, nullptr);
  return sample >= 1 ? static_cast<std::int32_t>(sample - 1) : -1;
}
