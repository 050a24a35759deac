/*
 * Steps through a media's samples with repeated next-sample searches; only the first passes
 * nextTimeEdgeOK, since a later search with it would find the same sample again.
 */
#include "movie/media_walk.h"

qt::TimeValue MediaTimeForFrameByWalking(qt::Media media, std::int32_t k) {
  if (qt::GetMediaSampleCount(media) < k) return -1;
  const qt::Fixed forward = qt::X2Fix(1.0);
  qt::TimeValue time = -1;
  qt::GetMediaNextInterestingTime(media, qt::nextTimeMediaSample | qt::nextTimeEdgeOK, 0, forward, &time, nullptr);
  for (std::int32_t step = 0; step < k; ++step) {
    qt::TimeValue next = -1;
    qt::GetMediaNextInterestingTime(media, qt::nextTimeMediaSample, time, forward, &next, nullptr);
    time = next;
  }
  return time;
}
