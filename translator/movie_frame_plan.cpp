#include "translator/movie_frame_plan.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/path.h"
#include "translator/shown_frames.h"
#include "translator/timecode_numbering.h"

namespace translator {

MovieNameFields NameFieldsOf(MyMovie* movie, const std::string& moviePath, const FramePlanOptions& options) {
  MovieNameFields fields;
  fields.stem = ns::StringByDeletingPathExtension(ns::LastPathComponent(moviePath));
  std::optional<std::string> reel = options.reel;
  if (!reel && movie != nullptr && movie->movie() != nullptr) reel = movie->reelName();
  fields.reel = reel.value_or(fields.stem);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(moviePath, ec);
  fields.parent = ec ? ns::LastPathComponent(ns::StringByDeletingLastPathComponent(moviePath))
                     : absolute.lexically_normal().parent_path().filename().string();
  return fields;
}

MovieFramePlan PlanMovieFrames(MyMovie* movie, std::int32_t frameCount, const std::string& moviePath,
                               const std::string& folder, const std::string& extension, const FramePlanOptions& options,
                               bool presented) {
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
  const bool byLabels = options.firstLabel || options.lastLabel;
  // The sequence's first frame's timecode as a frame count: the number of --start-number
  // timecode, and where labels of --frames are counted from.
  std::optional<std::int64_t> firstCount;
  if ((options.startAtTimecode || byLabels) && anyFrame) {
    const std::uint32_t first = shown       ? movie->dpxTimecodeAtMovieTime(shown->front().movieTime)
                                : presented ? movie->dpxTimecodeForPresentedFrame(0)
                                            : movie->dpxTimecodeForFrame(0);
    firstCount = TimecodeFrameCount(*movie, first);
  }
  if (options.startAtTimecode && anyFrame) {
    if (!firstCount) {
      result.failure = MovieFramePlan::Failure::noTimecode;
      result.problem = "the movie has no timecode track to number its files by";
      return result;
    }
    firstNumber = *firstCount;
  }
  std::optional<std::int32_t> firstFrame = options.firstFrame, lastFrame = options.lastFrame;
  if (byLabels) {
    // A frame's position is how far its label is from the first frame's: the timecode runs on.
    auto position = [&](std::uint32_t label, std::optional<std::int32_t>* out) {
      const auto counted = firstCount ? TimecodeFrameCount(*movie, label) : std::nullopt;
      if (!counted) return false;
      const std::int64_t at = *counted - *firstCount;
      *out = static_cast<std::int32_t>(std::clamp<std::int64_t>(at, -1, INT32_MAX));
      return true;
    };
    if ((options.firstLabel && !position(*options.firstLabel, &firstFrame)) ||
        (options.lastLabel && !position(*options.lastLabel, &lastFrame))) {
      result.failure = MovieFramePlan::Failure::frameLabels;
      result.problem = firstCount ? "--frames: a label that is no timecode of the movie's timecode track"
                                  : "--frames by timecode: the movie has no timecode track";
      return result;
    }
    if (firstFrame && *firstFrame < 0) {
      result.failure = MovieFramePlan::Failure::frameLabels;
      result.problem = "--frames: the first label is before the movie's first frame";
      return result;
    }
    if (options.labelCount && firstFrame) {
      lastFrame = static_cast<std::int32_t>(
          std::min<std::int64_t>(std::int64_t{*firstFrame} + *options.labelCount - 1, INT32_MAX));
    }
    if (lastFrame && *lastFrame < 0) lastFrame = -1;  // nothing before the first frame
  }
  const NameTemplate name = options.name ? *options.name : NameTemplate::Default(extension);
  std::vector<std::uint32_t> timecodes;
  if (name.usesTimecode()) {
    const std::int32_t length = shown ? static_cast<std::int32_t>(shown->size()) : frameCount;
    for (std::int32_t i = 0; i < length; ++i) {
      const std::uint32_t word = !hasVideo    ? 0xFFFFFFFF
                                 : shown      ? movie->dpxTimecodeAtMovieTime((*shown)[static_cast<std::size_t>(i)].movieTime)
                                 : presented  ? movie->dpxTimecodeForPresentedFrame(i)
                                              : movie->dpxTimecodeForFrame(i);
      if (!TimecodeDigits(word)) {
        result.failure = MovieFramePlan::Failure::nameTimecode;
        result.problem = "frame " + std::to_string(i) + " has no timecode to name its file by ({tc})";
        return result;
      }
      timecodes.push_back(word);
    }
  }
  // The extension the template gives its files (appended, not "." + ext: GCC 12's -Wrestrict misfires at -O3).
  std::string nameExtension = extension;
  if (options.name) {
    nameExtension.clear();
    const std::string given = ns::PathExtension(options.name->text());
    if (!given.empty()) nameExtension.append(1, '.').append(given);
  }
  result.plan = FramePlan(name.forMovie(folder, NameFieldsOf(movie, moviePath, options), options.digits), stem,
                          nameExtension, firstNumber, frameCount, std::move(shown), firstFrame, lastFrame);
  result.plan->setTimecodes(std::move(timecodes));
  result.plan->setKeepFilesThatHold(options.resume);
  return result;
}

}  // namespace translator
