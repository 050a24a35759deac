#include "movie/invented_timecode.h"

#include <cmath>
#include <cstdio>

namespace movie {

std::uint32_t InventedTimecodeRate(qt::TimeScale timeScale, qt::TimeValue frameDuration) {
  constexpr std::uint32_t kDefaultRate = 30;
  if (frameDuration == 0) return kDefaultRate;  // the quotient would be infinite or not a number
  const float quotient = static_cast<float>(timeScale) / static_cast<float>(frameDuration);
  const double rounded = static_cast<double>(quotient) + 0.5;
  // Converting a value outside int32 would be undefined, so such quotients count as "too large".
  if (!std::isfinite(rounded) || rounded < 1.0 || rounded >= 2147483648.0) return kDefaultRate;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
}

std::uint32_t DroppedLabelsPerMinute(std::uint32_t rate) {
  const std::uint32_t dropped = (rate % 30 == 0) ? 2 * rate / 30 : 2;
  // At 1 label a second there is only one label in second 0 to drop.
  return dropped < rate ? dropped : rate;
}

std::string InventTimecodeText(std::uint32_t frames, std::uint32_t rate, bool dropFrame) {
  // Wider than the 32 bits the counts fit in up to 49,710 labels a second, so that larger rates
  // give some text rather than a division by a wrapped zero; below that the results are the same.
  const std::uint64_t n = frames;
  const std::uint64_t r = rate == 0 ? 30 : rate;
  std::uint64_t hours = 0, minutes = 0, seconds = 0, labels = 0;
  char text[64];
  if (!dropFrame) {
    const std::uint64_t day = n % (86400 * r);
    hours = day / (3600 * r);
    std::uint64_t rest = day % (3600 * r);
    minutes = rest / (60 * r);
    rest %= 60 * r;
    seconds = rest / r;
    labels = rest % r;
    std::snprintf(text, sizeof text, " %02llu:%02llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds),
                  static_cast<unsigned long long>(labels));
    return text;
  }
  const std::uint64_t drop = DroppedLabelsPerMinute(static_cast<std::uint32_t>(r));
  const std::uint64_t fullMinute = 60 * r;            // minutes 0, 10, 20, ...: every label
  const std::uint64_t dropMinute = 60 * r - drop;     // the other minutes start at label `drop`
  const std::uint64_t tenMinutes = fullMinute + 9 * dropMinute;
  const std::uint64_t hour = 6 * tenMinutes;
  const std::uint64_t day = n % (24 * hour);
  hours = day / hour;
  const std::uint64_t inHour = day % hour;
  minutes = 10 * (inHour / tenMinutes);
  const std::uint64_t inTen = inHour % tenMinutes;
  std::uint64_t x = inTen;
  if (inTen >= fullMinute) {
    minutes += 1 + (inTen - fullMinute) / dropMinute;
    x = (inTen - fullMinute) % dropMinute;
  }
  if (minutes % 10 == 0) {
    seconds = x / r;
    labels = x % r;
  } else if (x < r - drop) {
    seconds = 0;
    labels = x + drop;
  } else {
    seconds = (x - (r - drop)) / r + 1;
    labels = (x - (r - drop)) % r;
  }
  std::snprintf(text, sizeof text, " %02llu:%02llu:%02llu;%02llu", static_cast<unsigned long long>(hours),
                static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds),
                static_cast<unsigned long long>(labels));
  return text;
}

}  // namespace movie
