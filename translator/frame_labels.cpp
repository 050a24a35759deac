#include "translator/frame_labels.h"

#include <algorithm>
#include <climits>

namespace translator {

std::optional<std::int32_t> PositionOfLabel(timecode::Label label, const timecode::Timecode& first, std::int32_t length,
                                            const TimecodeAtPosition& at, std::string* problem, bool lastEnd) {
  label.dropFrame = first.dropFrame();
  std::string why;
  if (!first.counting().fits(label, &why)) {
    *problem = "--frames: " + why;
    return std::nullopt;
  }
  auto holds = [&](std::int32_t position) {
    const std::optional<timecode::Timecode> tc = at(position);
    return tc && tc->label() == label;
  };
  // Where the timecode runs on, the label is as far from the first frame's as its frame is.
  const timecode::Timecode labelled(first.rate(), first.counting(), first.counting().frameOf(label));
  const std::int64_t day = first.counting().framesPerDay();
  const std::int64_t ahead = ((labelled.frame() - first.frame()) % day + day) % day;  // across midnight too
  if (ahead < length && holds(static_cast<std::int32_t>(ahead))) return static_cast<std::int32_t>(ahead);
  for (std::int32_t position = 0; position < length; ++position) {
    if (holds(position)) return position;
  }
  const std::optional<timecode::Timecode> last = length > 0 ? at(length - 1) : std::nullopt;
  if (lastEnd && last) {
    // Counted from the last frame's label, so that the frames past the end are as many as the
    // label is past it even where the timecode broke in between.
    const std::int64_t lastAhead = ((last->frame() - first.frame()) % day + day) % day;
    const std::int64_t beyond = ahead - lastAhead;
    if (beyond > 0 && beyond < day - ahead) {
      return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{length} - 1 + beyond, INT32_MAX));
    }
  }
  *problem = "--frames: " + label.text() + " is no frame of the movie (its timecode runs from " + first.text() +
             (last ? " to " + last->text() : std::string()) + ")";
  return std::nullopt;
}

}  // namespace translator
