// A timecode label (HH:MM:SS:FF, or HH:MM:SS;FF counted drop-frame), from text and from the DPX
// time code word, and checked against the labels a second of a frame rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rewrap {

struct TimecodeLabel {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
  bool dropFrame = false;

  std::string text() const;  // "01:00:00:00", "00:59:59;29"
  friend bool operator==(const TimecodeLabel&, const TimecodeLabel&) = default;
};

// "HH:MM:SS:FF" or "HH:MM:SS;FF" (';' or '.' before the frames: drop-frame), one or two digits a
// field, hours below 24, minutes and seconds below 60.
std::optional<TimecodeLabel> ParseTimecodeLabel(const std::string& text);

// The eight BCD digits of a DPX time code word; drop-frame when the word's flag says so (bit 30,
// as ffmpeg and SMPTE 12M's binary form place it, or bit 6 of the frames byte, where some
// recorders do). None for all bits set (no timecode) and for digits that are not a label.
std::optional<TimecodeLabel> TimecodeFromDpxWord(std::uint32_t word);

// Whether the label exists at `labels` a second (drop-frame only at 30 and 60, where it skips
// the first labels of every minute but each tenth); the reason when it does not.
bool LabelFitsRate(const TimecodeLabel& label, int labels, std::string* why);

}  // namespace rewrap
