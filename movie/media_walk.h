// The frame-to-time walk over a media's samples, step by step from the first sample. Its cost
// grows with the frame index; MyMovie::getMediaTimeForFrame gives the same answers from the sample
// table, and this walk is kept as the reference those answers are checked against.
#pragma once

#include <cstdint>

#include "platform/quicktime/api/movies.h"

// The media time at which frame k's sample starts: frame 0 from media time 0 (a sample there
// included), then k steps to the next sample. -1 for k equal to or above the sample count. A
// negative k takes no step and so gives frame 0's time.
qt::TimeValue MediaTimeForFrameByWalking(qt::Media media, std::int32_t k);
