// Frames found by their timecode labels (--frames 01:00:10:00-01:00:20:00): a label is counted in
// the movie's own timecode (its labels a second, frame pairs and all, its drop-frame mode whatever
// separator the user typed), so that it names the frame a viewer or an editor shows with it, at
// 50 or 59.94 frames a second as at 24.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "timecode/timecode.h"

namespace translator {

// The timecode of the frame at a position of the sequence; none where it has none.
using TimecodeAtPosition = std::function<std::optional<timecode::Timecode>(std::int32_t position)>;

// The position (0 to length - 1) of the frame shown with `label`, `first` being the timecode of
// position 0. The timecode is taken to run on from the first frame; where it does not (a break in
// the timecode), every frame is looked at. None, with *problem for the user, when the label is no
// label of the movie's timecode (a frame the rate does not count, a dropped label) or no frame of
// the sequence has it.
// The last end of a range (`lastEnd`) may lie past the sequence, as a frame number may: a label that
// comes after the last frame's, nearer to it than to the first frame's going round midnight, is the
// position it would have (length or more), so the frames that exist are written and the run is told
// incomplete. A first end past the sequence, and a label in a break of the timecode, name no frame.
std::optional<std::int32_t> PositionOfLabel(timecode::Label label, const timecode::Timecode& first, std::int32_t length,
                                            const TimecodeAtPosition& at, std::string* problem, bool lastEnd = false);

}  // namespace translator
