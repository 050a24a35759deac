/*
 * Reads a timecode label from text or from a packed DPX word and tests it against a rate. The two
 * readers check only what holds at every rate, so a frame number too high for the rate can still
 * leave them; LabelFitsRate has to be asked before a label is used at a given rate.
 */
#include "rewrap/timecode_label.h"

#include <cctype>
#include <cstdio>

namespace rewrap {

// Two-digit fields need 11 characters and the null; snprintf cuts a longer text rather than
// overrun s.
std::string TimecodeLabel::text() const {
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d%c%02d", hours, minutes, seconds, dropFrame ? ';' : ':', frames);
  return s;
}

std::optional<TimecodeLabel> ParseTimecodeLabel(const std::string& text) {
  int fields[4] = {};
  bool drop = false;
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    int digits = 0;
    int value = 0;
    // A third digit is left where a separator or the end is due, so 001:00:00:00 is refused.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 2) {
      value = value * 10 + (text[pos++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    fields[i] = value;
    if (i == 3) break;
    if (pos >= text.size()) return std::nullopt;
    const char sep = text[pos++];
    if (i < 2 ? sep != ':' : (sep != ':' && sep != ';' && sep != '.')) return std::nullopt;
    if (i == 2) drop = sep != ':';
  }
  if (pos != text.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return TimecodeLabel{fields[0], fields[1], fields[2], fields[3], drop};
}

std::optional<TimecodeLabel> TimecodeFromDpxWord(std::uint32_t word) {
  if (word == 0xFFFFFFFF) return std::nullopt;
  const bool drop = (word & 0x40000000u) != 0 || (word & 0x40u) != 0;
  // Flag bits share the bytes with the tens digits: hours tens need 2 bits, minutes and seconds
  // tens 3, frames tens 2.
  const std::uint32_t digits = word & 0x3F7F7F3Fu;
  int d[8];
  for (int i = 0; i < 8; ++i) {
    // Takes four bits at a time from the top: 0x01020304 gives 01:02:03:04.
    d[i] = static_cast<int>((digits >> (28 - 4 * i)) & 0xF);
    if (d[i] > 9) return std::nullopt;
  }
  TimecodeLabel l{d[0] * 10 + d[1], d[2] * 10 + d[3], d[4] * 10 + d[5], d[6] * 10 + d[7], drop};
  if (l.hours > 23 || l.minutes > 59 || l.seconds > 59) return std::nullopt;
  return l;
}

bool LabelFitsRate(const TimecodeLabel& l, int labels, std::string* why) {
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (labels < 1 || labels > 255) return fail(std::to_string(labels) + " labels a second do not fit a timecode track");
  if (l.frames >= labels)
    return fail(l.text() + " has frame " + std::to_string(l.frames) + ", the rate counts 0 to " +
                std::to_string(labels - 1));
  if (l.dropFrame) {
    if (labels % 30 != 0) return fail("drop-frame timecode needs 29.97 or 59.94 frames a second");
    // labels / 15 is the number of labels skipped, 2 at 30 and 4 at 60: 00:01:00;01 does not
    // exist, 00:01:00;02 and 00:10:00;00 do.
    if (l.seconds == 0 && l.minutes % 10 != 0 && l.frames < labels / 15)
      return fail(l.text() + " does not exist in drop-frame timecode");
  }
  return true;
}

}  // namespace rewrap
