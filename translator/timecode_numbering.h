// Numbering files by timecode: a DPX time code word read back as the count of frames since
// 00:00:00:00 at the movie's timecode rate (01:00:00:00 at 24 a second is frame 86400), so that the
// sequences of several reels sort and conform by timecode.
#pragma once

#include <cstdint>
#include <optional>

#include "movie/MyMovie.h"

namespace translator {

// None when the movie has no timecode track or the word is no timecode of it.
std::optional<std::int64_t> TimecodeFrameCount(MyMovie& movie, std::uint32_t dpxTimecode);

}  // namespace translator
