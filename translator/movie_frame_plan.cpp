/*
 * Turns one movie and the caller's options into a FramePlan, or into a failure with its message.
 * PlanMovieFrames settles the sequence first (stored or shown frames), then its first timecode,
 * the range, and the timecodes for the names, because each step reads positions within the
 * sequence settled before it. A failing step returns at once with no plan set. NameFieldsOf
 * supplies the movie's text for the name template when the plan is put together at the end.
 */
#include "translator/movie_frame_plan.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/path.h"
#include "translator/frame_labels.h"
#include "translator/shown_frames.h"

namespace translator {

MovieNameFields NameFieldsOf(MyMovie* movie, const std::string& moviePath, const FramePlanOptions& options) {
  MovieNameFields fields;
  fields.stem = ns::StringByDeletingPathExtension(ns::LastPathComponent(moviePath));
  std::optional<std::string> reel = options.reel;
  // The movie is asked only when the options give no reel, so a given reel wins over the timecode
  // track's.
  if (!reel && movie != nullptr && movie->movie() != nullptr) reel = movie->reelName();
  fields.reel = reel.value_or(fields.stem);
  std::error_code ec;
  // A bare "a.mov" has no folder in its text, so the path is made absolute first and takes the
  // working folder's name. Normalizing removes dot parts: /a/b/../m.mov gives "a", not "..". If
  // the absolute path cannot be had, the folder is read from the text as given.
  const std::filesystem::path absolute = std::filesystem::absolute(moviePath, ec);
  fields.parent = ec ? ns::LastPathComponent(ns::StringByDeletingLastPathComponent(moviePath))
                     : absolute.lexically_normal().parent_path().filename().string();
  return fields;
}

MovieFramePlan PlanMovieFrames(MyMovie* movie, std::int32_t frameCount, const std::string& moviePath,
                               const std::string& folder, const std::string& extension, const FramePlanOptions& options,
                               bool presented) {
  MovieFramePlan result;
  // Guards the later uses of `movie` here: the shown frames and the timecodes are asked for only
  // when this holds.
  const bool hasVideo = movie != nullptr && movie->movie() != nullptr && movie->videoTrack() != nullptr;
  const std::string stem = ns::StringByDeletingPathExtension(ns::LastPathComponent(moviePath));
  std::optional<std::vector<ShownFrame>> shown;
  if (options.shownFrames) {
    std::string problem;
    // Without video the list is empty rather than absent, so a movie of 0 frames goes on to an
    // empty plan instead of failing.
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
  // Positions from here on run from 0 to length - 1 and index the shown frames when there are any,
  // else the movie's own frames.
  const std::int32_t length = shown ? static_cast<std::int32_t>(shown->size()) : frameCount;
  const bool byLabels = options.firstLabel || options.lastLabel;
  // The timecode of the frame at a position of the sequence, as its file carries it.
  const TimecodeAtPosition timecodeAt = [&](std::int32_t i) -> std::optional<timecode::Timecode> {
    // The bounds test keeps the index into `shown` valid for whatever position is asked. The
    // lambda refers to `shown` itself, so it must not be called once the list is moved into the
    // plan.
    if (!hasVideo || i < 0 || i >= length) return std::nullopt;
    return shown       ? movie->timecodeAtMovieTime((*shown)[static_cast<std::size_t>(i)].movieTime)
           : presented ? movie->timecodeForPresentedFrame(i)
                       : movie->timecodeForFrame(i);
  };
  // The sequence's first frame's timecode: the number of --start-number timecode (its frame count
  // since 00:00:00:00), and where labels of --frames are counted from.
  std::optional<timecode::Timecode> first;
  if ((options.startAtTimecode || byLabels) && length > 0 && hasVideo && movie->hasTimeCodeTrack()) {
    first = timecodeAt(0);
  }
  // An empty sequence needs no timecode: it keeps options.startNumber and does not fail.
  if (options.startAtTimecode && length > 0) {
    if (!first) {
      result.failure = MovieFramePlan::Failure::noTimecode;
      result.problem = "the movie has no timecode track to number its files by";
      return result;
    }
    firstNumber = first->frame();
  }
  // Working copies, since an end given as a label replaces the frame number given for that same
  // end.
  std::optional<std::int32_t> firstFrame = options.firstFrame, lastFrame = options.lastFrame;
  if (byLabels) {
    auto failLabels = [&](std::string problem) {
      result.failure = MovieFramePlan::Failure::frameLabels;
      result.problem = std::move(problem);
      return result;
    };
    if (!first) return failLabels("--frames by timecode: the movie has no timecode track");
    std::string problem;
    // Both ends take the same path: a label becomes a position written through `end`, and an end
    // without a label keeps its frame number. The last argument tells the search whether it
    // resolves the closing end.
    for (auto [label, end] : {std::pair{&options.firstLabel, &firstFrame}, std::pair{&options.lastLabel, &lastFrame}}) {
      if (!*label) continue;
      *end = PositionOfLabel(**label, *first, length, timecodeAt, &problem, end == &lastFrame);
      if (!*end) return failLabels(problem);
    }
    // Ends that name frames out of order (a label and a frame number, or labels across a break in
    // the timecode): no range, and not an empty one either.
    if (firstFrame && lastFrame && *lastFrame < *firstFrame) {
      auto end = [](const std::optional<timecode::Label>& label, std::int32_t frame) {
        return label ? label->text() : "frame " + std::to_string(frame);
      };
      return failLabels("--frames: " + end(options.lastLabel, *lastFrame) + " is shown before " +
                        end(options.firstLabel, *firstFrame));
    }
    // A count replaces the last frame: first 100 and count 24 give 100 + 24 - 1 = 123. The sum is
    // made in 64 bits and capped, so a large count cannot overflow the position.
    if (options.labelCount && firstFrame) {
      lastFrame = static_cast<std::int32_t>(
          std::min<std::int64_t>(std::int64_t{*firstFrame} + *options.labelCount - 1, INT32_MAX));
    }
  }
  const NameTemplate name = options.name ? *options.name : NameTemplate::Default(extension);
  std::vector<timecode::Label> timecodes;
  if (name.usesTimecode()) {
    // Labels are gathered for the whole sequence, not just the range, so that entry i belongs to
    // position i. A frame outside the range that has no timecode therefore fails the plan too.
    for (std::int32_t i = 0; i < length; ++i) {
      const std::optional<timecode::Timecode> tc = timecodeAt(i);
      if (!tc) {
        result.failure = MovieFramePlan::Failure::nameTimecode;
        result.problem = "frame " + std::to_string(i) + " has no timecode to name its file by ({tc})";
        return result;
      }
      timecodes.push_back(tc->label());
    }
  }
  // The extension the template gives its files (appended, not "." + ext: GCC 12's -Wrestrict misfires at -O3).
  std::string nameExtension = extension;
  if (options.name) {
    nameExtension.clear();
    // A template ending in ".dpx" gives ".dpx", and one without an extension leaves this empty,
    // whatever `extension` says.
    const std::string given = ns::PathExtension(options.name->text());
    if (!given.empty()) nameExtension.append(1, '.').append(given);
  }
  // frameCount stays the movie's own count even when `shown` is shorter, since the list is handed
  // over beside it.
  result.plan = FramePlan(name.forMovie(folder, NameFieldsOf(movie, moviePath, options), options.digits), stem,
                          nameExtension, firstNumber, frameCount, std::move(shown), firstFrame, lastFrame);
  result.plan->setTimecodes(std::move(timecodes));
  result.plan->setKeepFilesThatHold(options.resume);
  return result;
}

}  // namespace translator
