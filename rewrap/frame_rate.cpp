/*
 * Turns typed text or a header's number into a fraction in lowest terms, or none. Both entry
 * points try the NTSC match before taking the decimals literally, since 29.97 would otherwise
 * become 2997/100. Every result passes through reduced(), which holds the limits on sign and size.
 */
#include "rewrap/frame_rate.h"

#include <cctype>
#include <cmath>
#include <numeric>

namespace rewrap {
namespace {

constexpr double kMaxRate = 1000;

// Lowest terms make equal rates compare equal member by member: "25.0" arrives as 250/10 and
// leaves as 25/1, the same as "25".
std::optional<FrameRate> reduced(std::int64_t num, std::int64_t den) {
  if (num <= 0 || den <= 0) return std::nullopt;
  const std::int64_t g = std::gcd(num, den);
  FrameRate r{num / g, den / g};
  if (r.value() > kMaxRate) return std::nullopt;
  return r;
}

// The NTSC rate n x 1000/1001 that `value` is, within `tolerance`.
std::optional<FrameRate> ntscRate(double value, double tolerance) {
  // For 23.98 the product is 24.004, so n is 24; 24000/1001 is 23.976, which lies 0.004 away and
  // within a tolerance of 0.005.
  const double n = std::round(value * 1.001);
  if (n < 1 || std::fmod(n, 1.0) != 0) return std::nullopt;
  if (std::fabs(value - n * 1000.0 / 1001.0) > tolerance) return std::nullopt;
  // A whole rate is not NTSC even when it lies close to one (24 is not 23.976 + 0.024).
  if (std::fabs(value - std::round(value)) < tolerance) return std::nullopt;
  return reduced(static_cast<std::int64_t>(n) * 1000, 1001);
}

// Refuses the signs and leading spaces that std::stoll would accept.
bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

int FrameRate::labels() const { return static_cast<int>(timecodeRate().labels()); }

std::string FrameRate::text() const {
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

std::optional<FrameRate> ParseFrameRate(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const std::string a = text.substr(0, slash), b = text.substr(slash + 1);
    // Nine digits at most keep std::stoll from throwing on overflow.
    if (!allDigits(a) || !allDigits(b) || a.size() > 9 || b.size() > 9) return std::nullopt;
    return reduced(std::stoll(a), std::stoll(b));
  }
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (!allDigits(whole) || whole.size() > 4 || (dot != std::string::npos && !allDigits(fraction)) ||
      fraction.size() > 6)
    return std::nullopt;
  std::int64_t scale = 1;
  // "12.5" gives scale 10 and num 125, reduced to 25/2. The digit limits above keep num below
  // 10^10, well within 64 bits.
  for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
  const std::int64_t num = std::stoll(whole) * scale + (fraction.empty() ? 0 : std::stoll(fraction));
  // Typed with two or three decimals, 23.976, 23.98 and 29.97 mean the NTSC rates.
  if (fraction.size() >= 2) {
    if (auto r = ntscRate(static_cast<double>(num) / static_cast<double>(scale), 0.005)) return r;
  }
  return reduced(num, scale);
}

std::optional<FrameRate> FrameRateFromValue(double value) {
  if (!std::isfinite(value) || value <= 0 || value > kMaxRate) return std::nullopt;
  // Headers round in single precision and often to two decimals (23.98, 59.94).
  if (auto r = ntscRate(value, 0.005)) return r;
  if (std::fabs(value - std::round(value)) < 0.001) return reduced(static_cast<std::int64_t>(std::round(value)), 1);
  // 12.5 becomes 12500/1000, then 25/2.
  return reduced(static_cast<std::int64_t>(std::llround(value * 1000)), 1000);
}

}  // namespace rewrap
