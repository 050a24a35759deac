#include "movie/invented_timecode.h"

#include <cmath>

#include "timecode/timecode.h"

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
  // 64-bit counting, wider than the 32 bits the counts fit in up to 49,710 labels a second, so that
  // larger rates give some text rather than a division by a wrapped zero; below that the results
  // are the same.
  const std::uint32_t r = rate == 0 ? 30 : rate;
  const timecode::Counting counting{r, dropFrame ? DroppedLabelsPerMinute(r) : 0};
  timecode::Label label = counting.labelOf(std::int64_t{frames} % counting.framesPerDay());
  label.dropFrame = dropFrame;
  std::string text(1, ' ');
  text += label.text();
  return text;
}

}  // namespace movie
