// Timecode text invented from a frame count when a movie has no timecode track: the whole-number
// frame rate and the non-drop-frame or drop-frame label of a count, with the 24-hour wrap.
#pragma once

#include <cstdint>
#include <string>

#include "platform/quicktime/core/types.h"

namespace movie {

// Frames per second of invented timecode: the time scale over the frame duration, divided in single
// precision and rounded half up; 30 when that is not a positive whole number (a duration of 0, a
// negative or non-finite quotient).
std::uint32_t InventedTimecodeRate(qt::TimeScale timeScale, qt::TimeValue frameDuration);

// Labels dropped at the start of every minute that is not a multiple of ten: 2 x rate / 30 for a
// multiple of 30 (4 at 60, as SMPTE 12M counts), else 2; never more than second 0 has.
std::uint32_t DroppedLabelsPerMinute(std::uint32_t rate);

// " HH:MM:SS:FF" (non-drop-frame) or " HH:MM:SS;FF" (drop-frame) for `frames` counted from
// 00:00:00:00 at `rate` (> 0) labels a second; the count wraps after 24 hours.
std::string InventTimecodeText(std::uint32_t frames, std::uint32_t rate, bool dropFrame);

}  // namespace movie
