// The frame plan of one movie from the caller's options: the frames its sequence holds (every
// sample, or the frames its edit list shows), the range asked for and the numbering (from a number,
// or from the movie's first timecode). The translator writes by it, and verify checks a folder by
// the same plan, so that any sequence written can be checked under the options it was written with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "movie/MyMovie.h"
#include "translator/frame_plan.h"

namespace translator {

struct MovieFramePlan {
  enum class Failure {
    none,
    shownFrames,  // the frames the edit list shows cannot be told
    noTimecode,   // numbering by timecode, and the movie has none to number by
    nameTimecode,  // names with {tc}, and a frame has no timecode to be named by
    frameLabels,  // --frames by timecode labels that the movie's timecode does not give
  };
  std::optional<FramePlan> plan;  // none on a failure
  Failure failure = Failure::none;
  std::string problem;  // the failure in words
};

// What the movie's fields of a name template stand for: its stem, its reel (--reel, else the one
// its timecode track names, else the stem) and its folder's name.
MovieNameFields NameFieldsOf(MyMovie* movie, const std::string& moviePath, const FramePlanOptions& options);

// `movie` may be absent, or have no video track: a plan of no frames. `frameCount` is the movie's
// frameCount (the translator asks it once per movie). `presented`: the frames are decoded pictures,
// frame k the one shown k-th, so numbering by timecode starts from the first one shown.
MovieFramePlan PlanMovieFrames(MyMovie* movie, std::int32_t frameCount, const std::string& moviePath,
                               const std::string& folder, const std::string& extension,
                               const FramePlanOptions& options, bool presented = false);

}  // namespace translator
