/*
 * Turns frame numbers into timecode labels and back, and prints labels as text, by the rules in a
 * TimeCodeDef. Counter definitions are handled before anything else, as their record is a plain
 * integer and needs no labels. For the rest, the arithmetic works on a number or label without its
 * sign; the sign is split off before and put back after, as bit 7 of the minutes. No state is kept
 * between calls.
 */
#include "platform/quicktime/handlers/timecode_math.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "timecode/timecode.h"

namespace qt {
namespace {

// Minutes run to 59, so the low seven bits are enough for them and the top bit is free.
constexpr std::uint8_t kNegativeBit = 0x80;

bool isCounter(const TimeCodeDef& def) { return (def.flags & tcCounter) != 0; }
bool negativesAllowed(const TimeCodeDef& def) { return (def.flags & tcNegTimesOK) != 0; }

// Masks the sign bit out of the minutes, so the caller has to read the sign from the record
// itself.
timecode::Label labelOf(const TimeCodeTime& t) {
  return timecode::Label{t.hours, t.minutes & 0x7F, t.seconds, t.frames, false};
}

}  // namespace

OSErr TimeCodeDefStatus(const TimeCodeDef& def) {
  if (isCounter(def)) return noErr;
  return def.numFrames == 0 ? paramErr : noErr;
}

// The integer division makes steps: 29 labels a second give 0, 30 and 59 give 2, 60 gives 4.
int DroppedLabelsPerMinute(const TimeCodeDef& def) {
  if ((def.flags & tcDropFrame) == 0) return 0;
  // Always fewer than the labels of a second, so a dropping minute never runs out of frames.
  return 2 * (def.numFrames / 30);
}

// Does not check numFrames; both conversions below test TimeCodeDefStatus before they come here.
timecode::Counting CountingOf(const TimeCodeDef& def) {
  return timecode::Counting{def.numFrames, DroppedLabelsPerMinute(def)};
}

long FrameNumberFromTimeCode(const TimeCodeDef& def, const TimeCodeRecord& rec) {
  if (isCounter(def)) return rec.c_counter;
  if (TimeCodeDefStatus(def) != noErr) return 0;
  const bool negative = negativesAllowed(def) && (rec.t.minutes & kNegativeBit) != 0;
  const std::int64_t n = CountingOf(def).frameOf(labelOf(rec.t));
  return static_cast<long>(negative ? -n : n);
}

TimeCodeRecord TimeCodeFromFrameNumber(const TimeCodeDef& def, long frameNumber) {
  TimeCodeRecord rec{};
  if (isCounter(def)) {
    rec.c_counter = static_cast<std::int32_t>(frameNumber);
    return rec;
  }
  if (TimeCodeDefStatus(def) != noErr) return rec;
  const timecode::Counting c = CountingOf(def);
  const std::int64_t day = c.framesPerDay();
  // Beyond 24 hours (with tc24HourMax) or 255 hours (what the hours field holds) the count wraps.
  const std::int64_t span = (def.flags & tc24HourMax) ? day : 256 * c.framesPerHour();
  const std::int64_t f = frameNumber;
  bool negative = false;
  std::int64_t n = 0;
  if (f >= 0) {
    n = f % span;
  } else if (negativesAllowed(def)) {
    // The label shows the distance below zero: -1 gives 1, and -span gives (span - 1 + 1) % span =
    // 0.
    negative = true;
    // -(f + 1) cannot overflow, even for the smallest long.
    n = (-(f + 1) % span + 1) % span;
  } else {
    // -1 gives day - 1, the last label of the day, and -day gives 0. This wraps by the day even
    // without tc24HourMax.
    n = day - 1 - (-(f + 1) % day);  // counting back from 24 hours
  }
  const timecode::Label label = c.labelOf(n);
  rec.t = {static_cast<std::uint8_t>(label.hours), static_cast<std::uint8_t>(label.minutes),
           static_cast<std::uint8_t>(label.seconds), static_cast<std::uint8_t>(label.frames)};
  // Zero gets no sign, so -span reads as plain 00:00:00:00.
  if (negative && n != 0) rec.t.minutes |= kNegativeBit;
  return rec;
}

void TimeCodeToCountedString(const TimeCodeDef& def, const TimeCodeRecord& rec, unsigned char out[32]) {
  char text[32];
  int len = 0;
  if (isCounter(def)) {
    len = std::snprintf(text, sizeof text, "%ld", static_cast<long>(rec.c_counter));
  } else {
    const bool negative = negativesAllowed(def) && (rec.t.minutes & kNegativeBit) != 0;
    const char sep = (def.flags & tcDropFrame) ? ';' : ':';
    len = std::snprintf(text, sizeof text, "%s%02u:%02u:%02u%c%02u", negative ? "-" : "",
                        unsigned{rec.t.hours}, unsigned{rec.t.minutes & 0x7Fu}, unsigned{rec.t.seconds}, sep,
                        unsigned{rec.t.frames});
  }
  // At most "-255:127:255;255" or an 11-character counter: always fits the 31 characters.
  if (len < 0) len = 0;
  if (len > 31) len = 31;
  // No terminator follows the text; readers must go by the length byte.
  out[0] = static_cast<unsigned char>(len);
  std::memcpy(out + 1, text, static_cast<std::size_t>(len));
}

}  // namespace qt
