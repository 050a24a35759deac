#include "translator/movie_frame_plan.h"

#include <utility>
#include <vector>

#include "platform/foundation/path.h"
#include "translator/shown_frames.h"
#include "translator/timecode_numbering.h"

namespace translator {

MovieFramePlan PlanMovieFrames(MyMovie* movie, std::int32_t frameCount, const std::string& moviePath,
                               const std::string& folder, const std::string& extension,
                               const FramePlanOptions& options, bool presented) {
  MovieFramePlan result;
  const bool hasVideo = movie != nullptr && movie->movie() != nullptr && movie->videoTrack() != nullptr;
  const std::string stem = ns::StringByDeletingPathExtension(ns::LastPathComponent(moviePath));
  std::optional<std::vector<ShownFrame>> shown;
  if (options.shownFrames) {
    std::string problem;
    shown = hasVideo ? ShownFrames(*movie, &problem) : std::vector<ShownFrame>{};
    if (!shown) {
      result.failure = MovieFramePlan::Failure::shownFrames;
      result.problem = std::move(problem);
      return result;
    }
    // Stored frames that no edit shows: nothing to write is no complete sequence.
    if (shown->empty() && frameCount > 0) {
      result.failure = MovieFramePlan::Failure::shownFrames;
      result.problem = "the edit list shows no frames";
      return result;
    }
  }
  std::int64_t firstNumber = options.startNumber;
  const bool anyFrame = shown ? !shown->empty() : frameCount > 0;
  if (options.startAtTimecode && anyFrame) {
    const std::uint32_t first = shown       ? movie->dpxTimecodeAtMovieTime(shown->front().movieTime)
                                : presented ? movie->dpxTimecodeForPresentedFrame(0)
                                            : movie->dpxTimecodeForFrame(0);
    const auto counted = TimecodeFrameCount(*movie, first);
    if (!counted) {
      result.failure = MovieFramePlan::Failure::noTimecode;
      result.problem = "the movie has no timecode track to number its files by";
      return result;
    }
    firstNumber = *counted;
  }
  result.plan = FramePlan(folder, stem, extension, options.digits, firstNumber, frameCount, std::move(shown),
                          options.firstFrame, options.lastFrame);
  result.plan->setKeepFilesThatHold(options.resume);
  return result;
}

}  // namespace translator
