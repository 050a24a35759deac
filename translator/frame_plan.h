// Which frames of a movie a conversion writes, and under which names. A plan is a sequence of frames
// (every media sample in order, or the frames an edit list shows), a range of it, a numbering and a
// naming: the file of the frame at position i of the sequence is named by the movie's FileNaming
// (by default FOLDER/STEM_NUMBER.EXT, NUMBER being firstNumber + i padded with zeros to `digits`).
// The translator walks it, the frame writer names its files from it, verify checks by it, and a
// run's register of names asks it which names a movie would take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mov2dpx/timecode/timecode.h"
#include "mov2dpx/translator/name_template.h"

namespace translator {

// What a caller asks for; the defaults give every sample, numbered from 0 with five digits.
struct FramePlanOptions {
  int digits = 5;                          // at least this many digits in a frame number
  std::int64_t startNumber = 0;            // the number of the sequence's first frame
  bool startAtTimecode = false;            // instead: the movie's first timecode as a frame count
  std::optional<std::int32_t> firstFrame;  // a range of the sequence, positions counted from 0
  std::optional<std::int32_t> lastFrame;   //   (both inclusive; absent: from the start, to the end)
  // The same range given by timecode labels, counted in the movie's own timecode once it is read
  // (its rate and labels a second; its drop-frame mode, whichever separator the label was written
  // with): the first and last frame shown with those labels, or labelCount frames from the first
  // label. They take the place of firstFrame and lastFrame where given. A last label past the end
  // reaches past the sequence as a lastFrame past it does.
  std::optional<timecode::Label> firstLabel;
  std::optional<timecode::Label> lastLabel;
  std::optional<std::int32_t> labelCount;
  bool shownFrames = false;                // the frames the edit list shows, in presentation order
  // --resume: a frame whose file already holds exactly what would be written keeps it untouched.
  bool resume = false;
  // --name: the template of the files' names; none for STEM_NUMBER and the extension.
  std::optional<NameTemplate> name;
  std::optional<std::string> reel;  // --reel: the reel, whatever the movie names
};

inline constexpr int kMaxDigits = 18;
inline constexpr std::int64_t kMaxStartNumber = 999'999'999'999;

// One frame shown by the movie: its media sample (0-based) and the movie time it is shown at.
struct ShownFrame {
  std::int32_t sample = 0;
  std::int64_t movieTime = 0;
};

// One entry of a plan.
struct PlannedFrame {
  std::int32_t position = 0;    // in the sequence
  std::int32_t frame = 0;       // the media sample whose bytes the file holds
  std::int64_t number = 0;      // in the file name
  std::int64_t movieTime = -1;  // the time it is shown at; -1: the sample's own (every sample in order)
  // Keep: the file already at its name stays when it holds what would be written (checked as
  // verify checks a file); otherwise it is written.
  bool keepIfItHolds = false;
};

class FramePlan {
 public:
  FramePlan() = default;  // nothing to write

  // A plan over `sequenceLength` media samples in order, or over `shown` when it is given (its
  // size is then the sequence's length). firstNumber is where numbering starts.
  FramePlan(std::string folder, std::string stem, std::string extension, int digits, std::int64_t firstNumber,
            std::int32_t sequenceLength, std::optional<std::vector<ShownFrame>> shown,
            std::optional<std::int32_t> firstFrame, std::optional<std::int32_t> lastFrame);
  // The same with the files named by `naming`; `stem` names the movie's other files (its manifest).
  FramePlan(FileNaming naming, std::string stem, std::string extension, std::int64_t firstNumber,
            std::int32_t sequenceLength, std::optional<std::vector<ShownFrame>> shown,
            std::optional<std::int32_t> firstFrame, std::optional<std::int32_t> lastFrame);

  // A naming with {tc} takes the timecode label of each position of the sequence.
  void setTimecodes(std::vector<timecode::Label> byPosition) { timecodes_ = std::move(byPosition); }

  // The sequence's length, and the positions of the range that exist in it.
  std::int32_t sequenceLength() const { return sequenceLength_; }
  std::int32_t first() const { return first_; }
  std::int32_t count() const { return count_; }
  // How many frames the range asked for (the whole sequence when no range was given); more than
  // count() when the range reaches past the sequence's end.
  std::int64_t asked() const { return asked_; }

  // The entry at a position of the sequence (inside or outside the range).
  PlannedFrame at(std::int32_t position) const;
  // Every entry is "keep" (a resumed run) or "write" (the default).
  void setKeepFilesThatHold(bool keep) { keep_ = keep; }
  bool keepsFilesThatHold() const { return keep_; }
  // The path of the file with a number.
  std::string pathForNumber(std::int64_t number) const;
  std::string pathAt(std::int32_t position) const { return pathForNumber(at(position).number); }

  // The folder of the movie's files (the output folder and the template's folders): where its
  // frames, its manifest and anything else written for the movie go.
  const std::string& folder() const { return naming_.folder(); }
  const FileNaming& naming() const { return naming_; }
  const std::string& stem() const { return stem_; }
  const std::string& extension() const { return extension_; }
  // The numbers of the range's first and last file (meaningful when count() > 0).
  std::int64_t firstNumberInRange() const { return firstNumber_ + first_; }
  std::int64_t lastNumberInRange() const { return firstNumber_ + first_ + count_ - 1; }

 private:
  FileNaming naming_;
  std::string stem_;
  std::string extension_;
  std::vector<timecode::Label> timecodes_;
  std::int64_t firstNumber_ = 0;
  std::int32_t sequenceLength_ = 0;
  std::vector<ShownFrame> shown_;
  bool useShown_ = false;
  std::int32_t first_ = 0;
  std::int32_t count_ = 0;
  std::int64_t asked_ = 0;
  bool keep_ = false;
};

}  // namespace translator
