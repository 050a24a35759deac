// SMPTE timecode as one value: a frame count at a frame rate, counted non-drop or drop-frame,
// wrapping after 24 hours, and the three forms it takes outside the program: its label
// (01:00:00;00), its text, and the SMPTE 12M time address word that a DPX header holds.
//
// The word is what independent readers (ffmpeg, OpenImageIO, conform tools) take it to be:
//   - eight BCD digits, hours in the top byte, frames in the bottom one;
//   - the drop-frame flag, bit 6 of the frames byte (0x40), set on drop-frame labels only; the
//     colour-frame bit (0x80) clear;
//   - above 30 labels a second the frames digits count frame pairs (label / 2) and the field flag
//     holds the pair's odd frame: the top bit of the hours byte at 50 labels a second (the 25-frame
//     family), of the seconds byte at every other rate (48, 59.94, 60). Above 80 labels a second
//     the pair no longer fits the two tens bits of the frames: such labels have no word.
// Reading a word masks the binary-group and colour-frame bits and takes the drop-frame mode from
// the word's own flag, whatever the rate.
//
// Pure arithmetic: no state, no allocation beyond the returned strings, safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace timecode {

// The word of no timecode (all bits set, DPX's undefined value).
inline constexpr std::uint32_t kNoWord = 0xFFFFFFFF;

// Frames per second as an exact fraction: 30000/1001 for 29.97, 25/1 for 25.
struct Rate {
  std::int64_t num = 0;  // frames ...
  std::int64_t den = 1;  // ... per this many seconds

  // Labels a second: the rate rounded half up (24 at 23.976, 30 at 29.97, 13 at 12.5); 0 when there
  // is no rate (num or den not positive).
  std::uint32_t labels() const;
  friend bool operator==(const Rate&, const Rate&) = default;
};

// A label as it is written. The fields are not checked against a rate: see Counting::fits.
struct Label {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
  bool dropFrame = false;  // shown with ';' before the frames

  std::string text() const;  // "01:00:00:00", "00:59:59;29"
  friend bool operator==(const Label&, const Label&) = default;
};

// "HH:MM:SS:FF" or "HH:MM:SS;FF" (';' or '.' before the frames: drop-frame), one or two digits a
// field, hours below 24, minutes and seconds below 60. The frames are checked by Counting::fits.
std::optional<Label> ParseLabel(std::string_view text);

// How labels count: `labels` a second, and `dropped` labels skipped at the start of every minute
// that is not a multiple of ten (0 for non-drop counting). Label arithmetic only, without the wrap.
struct Counting {
  std::int64_t labels = 30;
  std::int64_t dropped = 0;

  // SMPTE 12M counting: drop-frame skips 2 labels for every 30 a second (2 at 29.97, 4 at 59.94);
  // other rates have no drop-frame labels (dropped 0).
  static Counting Smpte(std::uint32_t labels, bool dropFrame);

  std::int64_t framesPerTenMinutes() const { return 600 * labels - 9 * dropped; }
  std::int64_t framesPerHour() const { return 6 * framesPerTenMinutes(); }
  std::int64_t framesPerDay() const { return 24 * framesPerHour(); }

  // The label of frame n (0 <= n; labels > 0), counted from 00:00:00:00; the hours are not wrapped.
  // dropFrame is set when labels are dropped.
  Label labelOf(std::int64_t n) const;
  // The frame of a label (its drop-frame mark not consulted), counted from 00:00:00:00.
  std::int64_t frameOf(const Label& label) const;
  // Whether the label exists in this counting at a label's mode: 1 to 255 labels a second, the
  // frames below them, drop-frame only where labels are dropped and not on a dropped label. The
  // reason when it does not.
  bool fits(const Label& label, std::string* why) const;
  friend bool operator==(const Counting&, const Counting&) = default;
};

// Whether `label` exists at `labels` a second in SMPTE counting of its own mode (drop-frame only
// at 30 and 60 labels a second); the reason when it does not.
bool LabelFits(const Label& label, std::uint32_t labels, std::string* why);

// The word of a label at `labels` a second (frame pairs above 30), kNoWord when the word cannot
// hold it (fields outside the digits, above 80 labels a second).
std::uint32_t WordOf(const Label& label, std::uint32_t labels);

// The label of a word at `labels` a second (frame pairs above 30; 0 for an unknown rate: the plain
// digits), drop-frame when the word's flag is set. None for kNoWord and for digits that are no
// label (a digit above 9, hours above 23, minutes or seconds above 59).
std::optional<Label> LabelOfWord(std::uint32_t word, std::uint32_t labels);

// A position in a day of timecode.
class Timecode {
 public:
  // Frame 0 of 30 non-drop labels a second.
  Timecode() = default;
  // `frame` frames after 00:00:00:00 in the counting of `rate` (SMPTE counting of the rate's
  // labels, drop-frame or not), wrapped into the day (a negative frame counts back from 24 hours).
  Timecode(Rate rate, bool dropFrame, std::int64_t frame);
  // The same in a counting of the caller's (a timecode track's definition names its labels a
  // second, which need not be the rounded rate). A counting without labels holds frame 0.
  Timecode(Rate rate, Counting counting, std::int64_t frame);

  // The timecode of a label at a rate, counted in the label's mode; none (and the reason) when the
  // label does not exist there.
  static std::optional<Timecode> FromLabel(Rate rate, const Label& label, std::string* why = nullptr);
  // ParseLabel, then FromLabel.
  static std::optional<Timecode> FromText(Rate rate, std::string_view text, std::string* why = nullptr);
  // LabelOfWord at the rate's labels, then FromLabel: the mode is the word's flag.
  static std::optional<Timecode> FromWord(Rate rate, std::uint32_t word, std::string* why = nullptr);

  Rate rate() const { return rate_; }
  const Counting& counting() const { return counting_; }
  bool dropFrame() const { return counting_.dropped > 0; }
  // Frames since 00:00:00:00, from 0 to a day's frames - 1.
  std::int64_t frame() const { return frame_; }

  Label label() const { return counting_.labelOf(frame_); }
  std::string text() const { return label().text(); }
  std::uint32_t word() const { return WordOf(label(), static_cast<std::uint32_t>(counting_.labels)); }

  // `frames` later (or earlier), wrapped into the day.
  Timecode operator+(std::int64_t frames) const { return Timecode(rate_, counting_, frame_ + frames); }
  friend bool operator==(const Timecode&, const Timecode&) = default;

 private:
  Rate rate_{30, 1};
  Counting counting_{};
  std::int64_t frame_ = 0;
};

}  // namespace timecode
