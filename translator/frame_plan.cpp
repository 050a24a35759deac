/*
 * Turns an asked range of frames into a start position and a count clipped to the sequence, then
 * answers for each position which sample it shows, which number it carries and which path it gets.
 * Positions count from 0 within the whole sequence, not from the start of the range, and a file's
 * number is its position plus the first number.
 */
#include "translator/frame_plan.h"

#include <algorithm>
#include <utility>


namespace translator {

FramePlan::FramePlan(std::string folder, std::string stem, std::string extension, int digits, std::int64_t firstNumber,
                     std::int32_t sequenceLength, std::optional<std::vector<ShownFrame>> shown,
                     std::optional<std::int32_t> firstFrame, std::optional<std::int32_t> lastFrame)
    : FramePlan(NameTemplate::Default(extension).forMovie(folder, {stem, stem, ""}, digits), stem, extension,
                firstNumber, sequenceLength, std::move(shown), firstFrame, lastFrame) {}

FramePlan::FramePlan(FileNaming naming, std::string stem, std::string extension, std::int64_t firstNumber,
                     std::int32_t sequenceLength, std::optional<std::vector<ShownFrame>> shown,
                     std::optional<std::int32_t> firstFrame, std::optional<std::int32_t> lastFrame)
    : naming_(std::move(naming)),
      stem_(std::move(stem)),
      extension_(std::move(extension)),
      firstNumber_(firstNumber),
      sequenceLength_(std::max(sequenceLength, 0)) {
  // A list of shown frames overrides the length passed in: the sequence is then as long as the
  // list.
  if (shown) {
    shown_ = std::move(*shown);
    useShown_ = true;
    sequenceLength_ = static_cast<std::int32_t>(shown_.size());
  }
  // Both ends are inclusive and the sums are 64-bit, so a last frame of INT32_MAX cannot overflow.
  // With 100 frames and a range of 90 to 120, asked_ is 31 while count_ is 10; the difference
  // tells how many frames the sequence lacks.
  const std::int64_t from = std::max<std::int64_t>(firstFrame.value_or(0), 0);
  const std::int64_t askedTo = lastFrame ? std::int64_t{*lastFrame} : std::int64_t{sequenceLength_} - 1;
  const std::int64_t to = std::min<std::int64_t>(askedTo, std::int64_t{sequenceLength_} - 1);
  asked_ = askedTo >= from ? askedTo - from + 1 : 0;
  if (to >= from) {
    first_ = static_cast<std::int32_t>(from);
    count_ = static_cast<std::int32_t>(to - from + 1);
  } else {
    // An empty range still gets a start within 0 to the length: asking from 150 in 100 frames
    // gives first_ 100.
    first_ = static_cast<std::int32_t>(std::min<std::int64_t>(from, sequenceLength_));
    count_ = 0;
  }
}

PlannedFrame FramePlan::at(std::int32_t position) const {
  PlannedFrame f;
  f.position = position;
  f.number = firstNumber_ + position;
  f.keepIfItHolds = keep_;
  // Without a list, or for a position outside it, the sample index is the position itself and
  // movieTime keeps its default.
  if (useShown_ && position >= 0 && static_cast<std::size_t>(position) < shown_.size()) {
    f.frame = shown_[static_cast<std::size_t>(position)].sample;
    f.movieTime = shown_[static_cast<std::size_t>(position)].movieTime;
  } else {
    f.frame = position;
  }
  return f;
}

std::string FramePlan::pathForNumber(std::int64_t number) const {
  const timecode::Label* label = nullptr;
  // Timecodes are indexed by distance from the first number: with 1001 first, number 1003 takes
  // entry 2. A number without an entry passes a null label to the naming.
  if (number >= firstNumber_ && number - firstNumber_ < static_cast<std::int64_t>(timecodes_.size()))
    label = &timecodes_[static_cast<std::size_t>(number - firstNumber_)];
  return naming_.path(number, label);
}

}  // namespace translator
