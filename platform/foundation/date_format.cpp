/*
 * Formats a moment as local or UTC text with a zone name appended, and parses ISO 8601 text into
 * epoch seconds. Both formatters break the time into fields and share formatTm. The parser moves
 * one position through the text with digitsAt and charAt, then checks the date and time ranges and
 * counts days by its own arithmetic, so TZ does not affect it.
 */
#include "platform/foundation/date_format.h"

#include <array>
#include <cstdint>

namespace ns {
namespace {
std::string formatTm(const std::tm& tm, const char* format) {
  // strftime returns 0 both for "too small" and for an empty result; grow a few times, then give up.
  std::array<char, 128> small{};
  std::size_t n = std::strftime(small.data(), small.size(), format, &tm);
  if (n > 0 || format[0] == '\0') return std::string(small.data(), n);
  for (std::size_t size = 1024; size <= 65536; size *= 8) {
    std::string big(size, '\0');
    n = std::strftime(big.data(), big.size(), format, &tm);
    if (n > 0) {
      big.resize(n);
      return big;
    }
  }
  // A format whose result is truly empty ends here too, after sizes 1024, 8192 and 65536.
  return {};
}
}  // namespace

std::string LocalDateTimeWithZone(std::time_t when, const char* calendarFormat) {
  std::tm tm{};
  if (::localtime_r(&when, &tm) == nullptr) return {};
  return formatTm(tm, calendarFormat) + formatTm(tm, "%Z");
}

std::string UtcDateTimeWithZone(std::time_t when, const char* calendarFormat) {
  std::tm tm{};
  if (::gmtime_r(&when, &tm) == nullptr) return {};
  return formatTm(tm, calendarFormat) + "UTC";
}

namespace {

// Exactly `digits` decimal digits at `pos`, advanced past them.
bool digitsAt(std::string_view t, std::size_t& pos, int digits, int* out) {
  int v = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    if (pos >= t.size() || t[pos] < '0' || t[pos] > '9') return false;
    v = v * 10 + (t[pos] - '0');
  }
  *out = v;
  return true;
}

bool charAt(std::string_view t, std::size_t& pos, char c) {
  if (pos >= t.size() || t[pos] != c) return false;
  ++pos;
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day comes last. For 1970-01-01 y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates towards zero; the shift by 399 rounds down instead, so January of year 0 (y
  // = -1) gets era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<std::time_t> ParseIsoDateTime(std::string_view t) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digitsAt(t, pos, 4, &year) || !charAt(t, pos, '-') || !digitsAt(t, pos, 2, &month) || !charAt(t, pos, '-') ||
      !digitsAt(t, pos, 2, &day))
    return std::nullopt;
  if (pos < t.size() && (t[pos] == 'T' || t[pos] == ' ')) {
    ++pos;
    if (!digitsAt(t, pos, 2, &hour) || !charAt(t, pos, ':') || !digitsAt(t, pos, 2, &minute) ||
        !charAt(t, pos, ':') || !digitsAt(t, pos, 2, &second))
      return std::nullopt;
  }
  int offset = 0;  // seconds east of UTC
  if (pos < t.size() && t[pos] == 'Z') {
    ++pos;
  } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    const int sign = t[pos++] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!digitsAt(t, pos, 2, &oh)) return std::nullopt;
    // The result is ignored because the colon is optional; charAt leaves pos alone when it does
    // not match.
    charAt(t, pos, ':');
    if (!digitsAt(t, pos, 2, &om) || oh > 23 || om > 59) return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays. Second 60 is let through, as for a leap second,
  // and equals second 0 of the next minute.
  if (pos != t.size() || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // An offset east of UTC is taken off: 12:30 at +01:00 is 11:30 UTC.
  const std::int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return static_cast<std::time_t>(seconds);
}

}  // namespace ns
