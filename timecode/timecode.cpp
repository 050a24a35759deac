/*
 * Converts between a running frame number, a label of hours, minutes, seconds and frames, and a
 * 32-bit word of BCD digits with flag bits. Text and words are first parsed into a Label, which
 * knows nothing of whether the rate has such a frame; Timecode::FromLabel then has Counting::fits
 * check it before frameOf computes the number. Counting::labelOf goes the other way. Failure shows
 * as an empty optional, false or kNoWord, and where a why pointer is given it receives the reason.
 */
#include "timecode/timecode.h"

#include <cctype>
#include <cstdio>

namespace timecode {
namespace {

constexpr std::uint32_t kDropFrameFlag = 0x40;         // frames byte, bit 6
constexpr std::uint32_t kFieldFlagHours = 0x80000000;  // hours byte, bit 7: the pair's odd frame at 50
constexpr std::uint32_t kFieldFlagSeconds = 0x8000;    // seconds byte, bit 7: the same at other rates
constexpr std::uint32_t kMaxPairedLabels = 80;         // frame pairs up to 39 fit the frames digits

bool countsPairs(std::uint32_t labels) { return labels > 30; }
std::uint32_t fieldFlag(std::uint32_t labels) { return labels == 50 ? kFieldFlagHours : kFieldFlagSeconds; }

// Two BCD digits of a value below 100 (tens below `tensLimit`); false when it does not fit.
bool bcd(int value, int tensLimit, std::uint32_t* out) {
  if (value < 0 || value / 10 >= tensLimit) return false;
  *out = static_cast<std::uint32_t>((value / 10) << 4 | value % 10);
  return true;
}

// The value of two BCD digits; false when either is no decimal digit.
bool fromBcd(std::uint32_t byte, int* out) {
  const std::uint32_t high = byte >> 4 & 0xF, low = byte & 0xF;
  if (high > 9 || low > 9) return false;
  *out = static_cast<int>(high * 10 + low);
  return true;
}

// Modulo that never gives a negative result.
std::int64_t wrap(std::int64_t n, std::int64_t span) {
  // The remainder takes the sign of n, so -1 over a span of 100 gives -1 here and 99 after the
  // correction.
  const std::int64_t r = n % span;
  return r < 0 ? r + span : r;
}

bool fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

// Rounds num / den to the nearest whole number: 30000/1001 gives (60000 + 1001) / 2002 = 30. An
// invalid rate gives 0, which fits refuses.
std::uint32_t Rate::labels() const {
  if (num <= 0 || den <= 0) return 0;
  return static_cast<std::uint32_t>((2 * num + den) / (2 * den));
}

std::string Label::text() const {
  char s[32];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d%c%02d", hours, minutes, seconds, dropFrame ? ';' : ':', frames);
  return s;
}

// Takes one or two digits a field, so "1:2:3;4" is valid. The frame is not checked against a rate
// here; fits does that.
std::optional<Label> ParseLabel(std::string_view text) {
  int fields[4] = {};
  bool drop = false;
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    int digits = 0;
    int value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 2) {
      value = value * 10 + (text[pos++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    fields[i] = value;
    if (i == 3) break;
    if (pos >= text.size()) return std::nullopt;
    const char sep = text[pos++];
    // Only the separator before the frames may differ from a colon, and both ';' and '.' mark
    // drop-frame.
    if (i < 2 ? sep != ':' : (sep != ':' && sep != ';' && sep != '.')) return std::nullopt;
    if (i == 2) drop = sep != ':';
  }
  if (pos != text.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return Label{fields[0], fields[1], fields[2], fields[3], drop};
}

Counting Counting::Smpte(std::uint32_t labels, bool dropFrame) {
  Counting c;
  c.labels = labels;
  // 30 labels drop 2 and 60 drop 4. At 24 a drop-frame request leaves 0, by which fits recognizes
  // and refuses it.
  c.dropped = dropFrame && labels % 30 == 0 ? labels / 15 : 0;
  return c;
}

// Needs n of at least 0 and labels above 0. Hours are not wrapped at 24; the Timecode constructor
// keeps its frame within a day.
Label Counting::labelOf(std::int64_t n) const {
  const std::int64_t fullMinute = 60 * labels;  // minutes 0, 10, 20, ...: every label
  const std::int64_t droppingMinute = fullMinute - dropped;
  const std::int64_t tenMinutes = framesPerTenMinutes();
  const std::int64_t hour = framesPerHour();
  const std::int64_t hours = n / hour;
  std::int64_t r = n % hour;
  std::int64_t minutes = 10 * (r / tenMinutes);
  r %= tenMinutes;
  // The first minute of every ten keeps all its labels; the others start at label `dropped`.
  std::int64_t x = r;
  // With 30 labels and 2 dropped, frame 1800 is the first past the full minute: minutes becomes 1
  // and x becomes 2, which gives 00:01:00;02.
  if (r >= fullMinute) {
    minutes += 1 + (r - fullMinute) / droppingMinute;
    x = (r - fullMinute) % droppingMinute + dropped;
  }
  return Label{static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(x / labels),
               static_cast<int>(x % labels), dropped > 0};
}

// Counts as if no label were dropped, then takes off the dropped ones: 00:01:00;02 gives 1800 + 2
// - 2 = 1800. The label must have passed fits: the nonexistent 00:01:00;00 would give 1798, the
// number of 00:00:59;28.
std::int64_t Counting::frameOf(const Label& l) const {
  const std::int64_t totalMinutes = 60 * std::int64_t{l.hours} + l.minutes;
  const std::int64_t droppingMinutes = totalMinutes - totalMinutes / 10;
  return (totalMinutes * 60 + l.seconds) * labels + l.frames - dropped * droppingMinutes;
}

bool Counting::fits(const Label& l, std::string* why) const {
  if (labels < 1 || labels > 255)
    return fail(why, std::to_string(labels) + " labels a second do not fit a timecode track");
  if (l.hours < 0 || l.hours > 23 || l.minutes < 0 || l.minutes > 59 || l.seconds < 0 || l.seconds > 59 ||
      l.frames < 0)
    return fail(why, l.text() + " is no label of a day");
  if (l.frames >= labels)
    return fail(why, l.text() + " has frame " + std::to_string(l.frames) + ", the rate counts 0 to " +
                         std::to_string(labels - 1));
  if (l.dropFrame) {
    if (dropped == 0) return fail(why, "drop-frame timecode needs 29.97 or 59.94 frames a second");
    if (l.seconds == 0 && l.minutes % 10 != 0 && l.frames < dropped)
      return fail(why, l.text() + " does not exist in drop-frame timecode");
  }
  return true;
}

bool LabelFits(const Label& label, std::uint32_t labels, std::string* why) {
  return Counting::Smpte(labels, label.dropFrame).fits(label, why);
}

// At 30 labels 01:02:03;04 becomes 0x01020344. At 60, frame 45 is stored as pair 22 with the odd
// flag, so 01:02:03:45 becomes 0x01028322.
std::uint32_t WordOf(const Label& l, std::uint32_t labels) {
  int frames = l.frames;
  std::uint32_t odd = 0;
  if (countsPairs(labels)) {
    if (labels > kMaxPairedLabels) return kNoWord;
    odd = static_cast<std::uint32_t>(frames & 1);
    frames /= 2;
  }
  std::uint32_t h = 0, m = 0, s = 0, f = 0;
  // Tens of hours have 2 bits, of minutes and seconds 3, of frames 2.
  if (!bcd(l.hours, 3, &h) || !bcd(l.minutes, 6, &m) || !bcd(l.seconds, 6, &s) || !bcd(frames, 4, &f)) return kNoWord;
  std::uint32_t word = h << 24 | m << 16 | s << 8 | f;
  if (l.dropFrame) word |= kDropFrameFlag;
  if (odd != 0) word |= fieldFlag(labels);
  return word;
}

std::optional<Label> LabelOfWord(std::uint32_t word, std::uint32_t labels) {
  if (word == kNoWord) return std::nullopt;
  Label l;
  l.dropFrame = (word & kDropFrameFlag) != 0;
  // The flag bits share the bytes with the tens digits: hours tens have 2 bits, minutes and
  // seconds tens 3, frames tens 2.
  if (!fromBcd(word >> 24 & 0x3F, &l.hours) || !fromBcd(word >> 16 & 0x7F, &l.minutes) ||
      !fromBcd(word >> 8 & 0x7F, &l.seconds) || !fromBcd(word & 0x3F, &l.frames))
    return std::nullopt;
  // Undoes the pairing of WordOf: pair 22 with the flag set is frame 45.
  if (countsPairs(labels)) l.frames = 2 * l.frames + ((word & fieldFlag(labels)) != 0 ? 1 : 0);
  // The masks let hours up to 39 and minutes and seconds up to 79 through, so the ranges still
  // need this check.
  if (l.hours > 23 || l.minutes > 59 || l.seconds > 59) return std::nullopt;
  return l;
}

Timecode::Timecode(Rate rate, bool dropFrame, std::int64_t frame)
    : Timecode(rate, Counting::Smpte(rate.labels(), dropFrame), frame) {}

// Frame -1 becomes the last frame of the day. A day of 0 frames, as from an invalid rate, would
// mean a division by zero in wrap, so the frame is then 0.
Timecode::Timecode(Rate rate, Counting counting, std::int64_t frame)
    : rate_(rate), counting_(counting), frame_(counting.framesPerDay() > 0 ? wrap(frame, counting.framesPerDay()) : 0) {}

std::optional<Timecode> Timecode::FromLabel(Rate rate, const Label& label, std::string* why) {
  const Counting counting = Counting::Smpte(rate.labels(), label.dropFrame);
  if (!counting.fits(label, why)) return std::nullopt;
  return Timecode(rate, counting, counting.frameOf(label));
}

std::optional<Timecode> Timecode::FromText(Rate rate, std::string_view text, std::string* why) {
  const std::optional<Label> label = ParseLabel(text);
  if (!label) {
    fail(why, std::string(text) + " is no timecode (HH:MM:SS:FF, or HH:MM:SS;FF for drop-frame)");
    return std::nullopt;
  }
  return FromLabel(rate, *label, why);
}

// The rate is needed already for decoding, since it decides whether the frames digits count pairs
// and which bit holds the odd frame.
std::optional<Timecode> Timecode::FromWord(Rate rate, std::uint32_t word, std::string* why) {
  const std::optional<Label> label = LabelOfWord(word, rate.labels());
  if (!label) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", word);
    fail(why, word == kNoWord ? std::string("no timecode") : std::string("the word ") + hex + " is no timecode label");
    return std::nullopt;
  }
  return FromLabel(rate, *label, why);
}

}  // namespace timecode
