// What `info` tells of a movie's time: its video's rate, where its first frame starts, and its
// start and duration as timecode text (from its timecode track, or invented at the video's rate).
// The text and the JSON of `info` both say it from here.
#pragma once

#include <cstdint>
#include <string>

#include "movie/MyMovie.h"

namespace cli {

// Samples a second, measured over the whole media.
double MeasuredRate(qt::Media media);

// The video's rate as an exact fraction of whole numbers (samples x time scale / duration, reduced):
// 30000/1001 for 29.97. 0/1 for a media without duration.
struct Rational {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;
};
Rational ExactRate(qt::Media media);

// The start of a timecode track, in its own words; "unreadable" when it cannot be read.
std::string TimecodeTrackStart(qt::Media media, qt::TimeCodeDef* def);

struct MovieTimecode {
  std::string start;     // "01:00:00:00", or with ';' when drop-frame
  std::string duration;  // the video's frames as timecode text
  bool dropFrame = false;
  bool fromTrack = false;  // read from the timecode track; otherwise invented at the video's rate
};

// For a movie with a video track.
MovieTimecode TimecodeOf(MyMovie& movie);

}  // namespace cli
