// Frame rates as exact fractions, from what people type and from what DPX headers hold. The NTSC
// rates are always the exact n x 1000/1001 (29.97 is 30000/1001, not 2997/100), because a movie at
// the rounded rate drifts from its timecode by a frame every 33 seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mov2dpx/timecode/timecode.h"

namespace rewrap {

struct FrameRate {
  std::int64_t num = 0;  // frames ...
  std::int64_t den = 1;  // ... per this many seconds

  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
  bool ntsc() const { return den == 1001; }
  // Timecode labels a second: the rate rounded (24 for 23.976, 30 for 29.97).
  int labels() const;
  timecode::Rate timecodeRate() const { return {num, den}; }
  std::string text() const;  // "24", "30000/1001"
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// "24", "25.0", "12.5", "23.976" (or "23.98"), "29.97", "59.94", "30000/1001"; none for anything else, zero,
// or a rate above 1000 frames a second.
std::optional<FrameRate> ParseFrameRate(const std::string& text);

// A rate a header holds as a number: an NTSC rate within rounding (23.976, 23.98, 29.97) becomes
// exact, a whole rate stays whole, others keep three decimals. None for NaN, infinities, zero,
// negative rates and rates above 1000.
std::optional<FrameRate> FrameRateFromValue(double value);

}  // namespace rewrap
