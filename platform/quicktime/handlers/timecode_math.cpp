#include "platform/quicktime/handlers/timecode_math.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qt {
namespace {

constexpr std::uint8_t kNegativeBit = 0x80;

bool isCounter(const TimeCodeDef& def) { return (def.flags & tcCounter) != 0; }
bool negativesAllowed(const TimeCodeDef& def) { return (def.flags & tcNegTimesOK) != 0; }

// How many frames each unit of a label spans under one definition.
struct Counting {
  std::int64_t labelsPerSecond;
  std::int64_t dropped;           // labels skipped at the start of a dropping minute
  std::int64_t fullMinute;        // frames of a minute that keeps every label
  std::int64_t droppingMinute;    // frames of a minute that skips `dropped` labels
  std::int64_t tenMinutes;        // one full minute and nine dropping ones
  std::int64_t hour;
  std::int64_t day;
};

Counting countingOf(const TimeCodeDef& def) {
  Counting c{};
  c.labelsPerSecond = def.numFrames;
  c.dropped = DroppedLabelsPerMinute(def);
  c.fullMinute = 60 * c.labelsPerSecond;
  c.droppingMinute = c.fullMinute - c.dropped;
  c.tenMinutes = c.fullMinute + 9 * c.droppingMinute;
  c.hour = 6 * c.tenMinutes;
  c.day = 24 * c.hour;
  return c;
}

// Label of a non-negative frame count below 256 hours.
TimeCodeTime labelOf(const Counting& c, std::int64_t n) {
  const std::int64_t hours = n / c.hour;
  std::int64_t r = n % c.hour;
  std::int64_t minutes = 10 * (r / c.tenMinutes);
  r %= c.tenMinutes;
  // The first minute of every ten keeps all its labels; the others start at label `dropped`.
  std::int64_t x = r;
  if (r >= c.fullMinute) {
    minutes += 1 + (r - c.fullMinute) / c.droppingMinute;
    x = (r - c.fullMinute) % c.droppingMinute + c.dropped;
  }
  TimeCodeTime t{};
  t.hours = static_cast<std::uint8_t>(hours);
  t.minutes = static_cast<std::uint8_t>(minutes);
  t.seconds = static_cast<std::uint8_t>(x / c.labelsPerSecond);
  t.frames = static_cast<std::uint8_t>(x % c.labelsPerSecond);
  return t;
}

}  // namespace

OSErr TimeCodeDefStatus(const TimeCodeDef& def) {
  if (isCounter(def)) return noErr;
  return def.numFrames == 0 ? paramErr : noErr;
}

int DroppedLabelsPerMinute(const TimeCodeDef& def) {
  if ((def.flags & tcDropFrame) == 0) return 0;
  // Always fewer than the labels of a second, so a dropping minute never runs out of frames.
  return 2 * (def.numFrames / 30);
}

long FrameNumberFromTimeCode(const TimeCodeDef& def, const TimeCodeRecord& rec) {
  if (isCounter(def)) return rec.c_counter;
  if (TimeCodeDefStatus(def) != noErr) return 0;
  const Counting c = countingOf(def);
  const bool negative = negativesAllowed(def) && (rec.t.minutes & kNegativeBit) != 0;
  const std::int64_t totalMinutes = 60 * std::int64_t{rec.t.hours} + (rec.t.minutes & 0x7F);
  const std::int64_t droppingMinutes = totalMinutes - totalMinutes / 10;
  const std::int64_t n = (totalMinutes * 60 + rec.t.seconds) * c.labelsPerSecond + rec.t.frames -
                         c.dropped * droppingMinutes;
  return static_cast<long>(negative ? -n : n);
}

TimeCodeRecord TimeCodeFromFrameNumber(const TimeCodeDef& def, long frameNumber) {
  TimeCodeRecord rec{};
  if (isCounter(def)) {
    rec.c_counter = static_cast<std::int32_t>(frameNumber);
    return rec;
  }
  if (TimeCodeDefStatus(def) != noErr) return rec;
  const Counting c = countingOf(def);
  // Beyond 24 hours (with tc24HourMax) or 255 hours (what the hours field holds) the count wraps.
  const std::int64_t span = (def.flags & tc24HourMax) ? c.day : 256 * c.hour;
  const std::int64_t f = frameNumber;
  bool negative = false;
  std::int64_t n = 0;
  if (f >= 0) {
    n = f % span;
  } else if (negativesAllowed(def)) {
    negative = true;
    // -(f + 1) cannot overflow, even for the smallest long.
    n = (-(f + 1) % span + 1) % span;
  } else {
    n = c.day - 1 - (-(f + 1) % c.day);  // counting back from 24 hours
  }
  rec.t = labelOf(c, n);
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
  out[0] = static_cast<unsigned char>(len);
  std::memcpy(out + 1, text, static_cast<std::size_t>(len));
}

}  // namespace qt
