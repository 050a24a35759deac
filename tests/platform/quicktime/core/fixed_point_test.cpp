/*
 * Checks the conversions between double and 16.16 fixed point, where one unit is 1/65536, against
 * tables of values worked out by hand. Going to fixed point rounds to the nearest unit, halves
 * away from zero, and clamps what does not fit. Coming back is exact, so a round trip must return
 * the same bits. Ratios of two 16-bit integers follow the same rounding and clamping, with zero
 * denominators sent to an end of the range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/quicktime/core/types.h"

namespace qt {
namespace {

TEST(FixedPoint, X2FixRoundsAndSaturates) {
  struct Case {
    double x;
    std::uint32_t want;
  };
  const Case cases[] = {
      {0.0, 0x00000000},
      {1.0, 0x00010000},
      {-1.0, 0xFFFF0000},
      {0.5, 0x00008000},
      {29.97, 0x001DF852},              // 1964113.92 rounds up
      {23.976, 0x0017F9DB},             // 1571291.136 rounds down
      {2.2, 0x00023333},                // 144179.2
      {1.0 / 0.45, 0x000238E4},         // 145635.55...
      {0.5 / 65536.0, 0x00000001},      // exactly half a unit: away from zero
      {-0.5 / 65536.0, 0xFFFFFFFF},
      {0.49 / 65536.0, 0x00000000},
      {32767.999999, 0x7FFFFFFF},       // rounds past the top: saturates
      {32768.0, 0x7FFFFFFF},
      {1e300, 0x7FFFFFFF},
      {-32768.0, 0x80000000},
      {-1e300, 0x80000000},
      {std::numeric_limits<double>::infinity(), 0x7FFFFFFF},
      {-std::numeric_limits<double>::infinity(), 0x80000000},
      {std::numeric_limits<double>::quiet_NaN(), 0x00000000},
  };
  for (const Case& c : cases) {
    // The cast compares bit patterns, so negative results can be listed in hex: -1.0 is -65536
    // units, which reads 0xFFFF0000.
    EXPECT_EQ(static_cast<std::uint32_t>(X2Fix(c.x)), c.want) << "x=" << c.x;
  }
}

TEST(FixedPoint, Fix2XIsExactAndInvertsX2Fix) {
  EXPECT_EQ(Fix2X(0x10000), 1.0);
  EXPECT_EQ(Fix2X(static_cast<Fixed>(0xFFFF0000)), -1.0);
  EXPECT_EQ(Fix2X(0x8000), 0.5);
  EXPECT_EQ(Fix2X(1), 1.0 / 65536.0);
  EXPECT_EQ(Fix2X(std::numeric_limits<Fixed>::min()), -32768.0);
  // A double holds every 32-bit integer exactly and dividing by 65536 changes only its exponent,
  // so X2Fix has nothing to round here. Both ends of the range are included: clamping must leave a
  // value that just fits alone.
  for (Fixed f : {0, 1, -1, 0x1DF852, -0x1DF852, 0x7FFFFFFF, std::numeric_limits<Fixed>::min()}) {
    EXPECT_EQ(X2Fix(Fix2X(f)), f) << f;
  }
}

TEST(FixedPoint, FixRatio) {
  struct Case {
    std::int16_t numer;
    std::int16_t denom;
    std::uint32_t want;
  };
  // With a nonzero denominator only -32768/-1 exceeds the range. With a zero denominator the
  // numerator's sign picks the end, and 0/0 goes to the top.
  const Case cases[] = {
      {1, 1, 0x00010000},
      {1, 2, 0x00008000},
      {-1, 2, 0xFFFF8000},
      {1, -2, 0xFFFF8000},
      {-1, -2, 0x00008000},
      {30000, 1001, 0x001DF854},   // 29.97002997 -> 1964115.88, rounds up
      {1, 3, 0x00005555},          // 21845.33
      {2, 3, 0x0000AAAB},          // 43690.67 rounds up
      {-2, 3, 0xFFFF5555},         // -43690.67 rounds away from zero
      {32767, 1, 0x7FFF0000},
      {-32768, 1, 0x80000000},
      {-32768, -1, 0x7FFFFFFF},    // +32768.0 does not fit: saturates
      {32767, -1, 0x80010000},
      {0, 5, 0x00000000},
      {0, 0, 0x7FFFFFFF},
      {5, 0, 0x7FFFFFFF},
      {-5, 0, 0x80000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(FixRatio(c.numer, c.denom)), c.want)
        << c.numer << "/" << c.denom;
  }
}

}  // namespace
}  // namespace qt
