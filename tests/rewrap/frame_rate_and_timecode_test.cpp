// Frame rates typed and read from headers (timecode labels: tests/timecode).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "rewrap/frame_rate.h"

using rewrap::FrameRate;

TEST(RewrapFrameRate, TypedRatesAreExactFractions) {
  const struct {
    const char* text;
    // An empty rate marks a text that must be refused. Fractions are expected in lowest terms, so
    // 50/2 gives 25/1. Both 23.976 and 23.98 stand for 24000/1001, which is 23.97602... and equals
    // neither text exactly.
    std::optional<FrameRate> rate;
  } cases[] = {
      {"24", FrameRate{24, 1}},
      {"25.0", FrameRate{25, 1}},
      {"12.5", FrameRate{25, 2}},
      {"23.976", FrameRate{24000, 1001}},
      {"23.98", FrameRate{24000, 1001}},
      {"29.97", FrameRate{30000, 1001}},
      {"59.94", FrameRate{60000, 1001}},
      {"119.88", FrameRate{120000, 1001}},
      {"30000/1001", FrameRate{30000, 1001}},
      {"50/2", FrameRate{25, 1}},
      {"24.00", FrameRate{24, 1}},
      {"0", std::nullopt},
      {"0/1", std::nullopt},
      {"24/0", std::nullopt},
      {"-24", std::nullopt},
      {"24fps", std::nullopt},
      {"", std::nullopt},
      {"2000", std::nullopt},
      {"1e3", std::nullopt},
      {"24.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rewrap::ParseFrameRate(c.text), c.rate);
  }
}

// The values with an f suffix are floats widened to double, so 23.976f is close to 23.976 but not
// equal to it, and an exact comparison could not find 24000/1001. Zero, negative, too large and
// non-finite values must give no rate.
TEST(RewrapFrameRate, HeaderValuesRoundToTheRatesTheyStandFor) {
  const struct {
    double value;
    std::optional<FrameRate> rate;
  } cases[] = {
      {23.976f, FrameRate{24000, 1001}},
      {23.98f, FrameRate{24000, 1001}},
      {29.97f, FrameRate{30000, 1001}},
      {59.94f, FrameRate{60000, 1001}},
      {24.0f, FrameRate{24, 1}},
      {25.0f, FrameRate{25, 1}},
      {1.0f, FrameRate{1, 1}},
      {12.5f, FrameRate{25, 2}},
      {0.0, std::nullopt},
      {-25.0, std::nullopt},
      {5000.0, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(rewrap::FrameRateFromValue(c.value), c.rate);
  }
  // labels() is a whole number of timecode labels a second: 23.976 counts 24 and 59.94 counts 60.
  // The inner parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ((FrameRate{24000, 1001}.labels()), 24);
  EXPECT_EQ((FrameRate{60000, 1001}.labels()), 60);
  EXPECT_EQ((FrameRate{30000, 1001}.text()), "30000/1001");
}
