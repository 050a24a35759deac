// 16.16 fixed-point conversions of the movie services.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/quicktime/core/types.h"

namespace qt {
namespace {
constexpr double kOne = 65536.0;
constexpr Fixed kFixedMax = std::numeric_limits<Fixed>::max();
constexpr Fixed kFixedMin = std::numeric_limits<Fixed>::min();
}  // namespace

Fixed X2Fix(double x) {
  if (std::isnan(x)) return 0;
  const double scaled = std::round(x * kOne);  // halves away from zero
  // Compare before converting: a double outside the int32 range has no defined conversion.
  if (scaled >= static_cast<double>(kFixedMax)) return kFixedMax;
  if (scaled <= static_cast<double>(kFixedMin)) return kFixedMin;
  return static_cast<Fixed>(scaled);
}

double Fix2X(Fixed f) { return static_cast<double>(f) / kOne; }

Fixed FixRatio(std::int16_t numer, std::int16_t denom) {
  if (denom == 0) return numer < 0 ? kFixedMin : kFixedMax;
  // 16-bit operands: the scaled numerator and the quotient fit easily in 64 bits.
  const std::int64_t n = static_cast<std::int64_t>(numer) * 65536;
  const std::int64_t d = denom;
  const std::int64_t absN = n < 0 ? -n : n;
  const std::int64_t absD = d < 0 ? -d : d;
  std::int64_t q = (absN + absD / 2) / absD;  // nearest, halves away from zero
  if ((n < 0) != (d < 0)) q = -q;
  if (q > kFixedMax) return kFixedMax;
  if (q < kFixedMin) return kFixedMin;
  return static_cast<Fixed>(q);
}

}  // namespace qt
