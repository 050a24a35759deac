// The frames a movie shows, in presentation order: what its video track's edit list makes of the
// media's samples (an editor's trims, a repeated or reordered shot, a held frame, a gap). Each with
// the sample whose bytes it is and a movie time inside its showing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movie/MyMovie.h"
#include "translator/frame_plan.h"

namespace translator {

// A bound on the frames one movie may show: 2^24 frames are over 190 hours at 24 a second.
inline constexpr std::size_t kMaxShownFrames = std::size_t{1} << 24;

// The frames, or none (and why in *problem) when they cannot be told or are more than the bound.
std::optional<std::vector<ShownFrame>> ShownFrames(MyMovie& movie, std::string* problem);

}  // namespace translator
