// Frame rates typed and read from headers, and timecode labels typed and read from DPX time code
// words, each checked against what a rate can label.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "rewrap/frame_rate.h"
#include "rewrap/timecode_label.h"

using rewrap::FrameRate;
using rewrap::TimecodeLabel;

// A null result means the text is refused. Decimals near an NTSC rate become the exact fraction:
// 24000/1001 is 23.97602..., so both 23.976 and 23.98 stand for it. Other decimals are reduced,
// 12.5 to 25/2, as are typed fractions, 50/2 to 25/1. Signs, units, exponents and a point with no
// digits behind it are refused.
TEST(RewrapFrameRate, TypedRatesAreExactFractions) {
  const struct {
    const char* text;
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

// The f suffixes matter: DPX headers store 32-bit floats, and 23.976f widened to double is not
// quite 23.976. The match needs some tolerance, yet 24.0 must stay 24/1 and not fall to
// 24000/1001.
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
  // The count of frame labels in a second is the rate rounded to a whole number: 23.976 counts 0
  // to 23, so 24.
  EXPECT_EQ((FrameRate{24000, 1001}.labels()), 24);
  EXPECT_EQ((FrameRate{60000, 1001}.labels()), 60);
  EXPECT_EQ((FrameRate{30000, 1001}.text()), "30000/1001");
}

// The mark before the frames decides the kind: ':' counts straight through, while ';' or '.' means
// drop-frame. Elsewhere only ':' is accepted. A field may have one digit but not three. The frame
// number is not checked against a rate here; LabelsMustExistAtTheRate covers that.
TEST(RewrapTimecode, TypedLabels) {
  const struct {
    const char* text;
    std::optional<TimecodeLabel> label;
  } cases[] = {
      {"01:00:00:00", TimecodeLabel{1, 0, 0, 0, false}},
      {"00:59:59;29", TimecodeLabel{0, 59, 59, 29, true}},
      {"00:01:00.02", TimecodeLabel{0, 1, 0, 2, true}},
      {"1:2:3:4", TimecodeLabel{1, 2, 3, 4, false}},
      {"24:00:00:00", std::nullopt},
      {"00:60:00:00", std::nullopt},
      {"00:00:60:00", std::nullopt},
      {"00;00:00:00", std::nullopt},
      {"00:00:00", std::nullopt},
      {"00:00:00:00:00", std::nullopt},
      {"000:00:00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rewrap::ParseTimecodeLabel(c.text), c.label);
  }
  // Drop-frame is written with ';', including for a label that was typed with '.'.
  EXPECT_EQ((TimecodeLabel{0, 59, 59, 29, true}.text()), "00:59:59;29");
}

// The word holds two decimal digits per byte, hours in the top byte and frames in the lowest, so
// 0x23595929 reads 23:59:59:29. The drop flag can sit in either end byte: 0x40 over hour 00, or
// 0x42 as the flag plus frame 02. It must be taken off before the digits are checked.
TEST(RewrapTimecode, DpxWordsAndTheirDropFrameFlags) {
  const struct {
    std::uint32_t word;
    std::optional<TimecodeLabel> label;
  } cases[] = {
      {0x01000000, TimecodeLabel{1, 0, 0, 0, false}},
      {0x23595929, TimecodeLabel{23, 59, 59, 29, false}},
      {0x40010002, TimecodeLabel{0, 1, 0, 2, true}},  // flag in bit 30
      {0x00010042, TimecodeLabel{0, 1, 0, 2, true}},  // flag in the frames byte
      {0xFFFFFFFF, std::nullopt},
      {0x0000000A, std::nullopt},  // not a digit
      {0x24000000, std::nullopt},  // hour 24
      {0x00600000, std::nullopt},  // minute 60
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(rewrap::TimecodeFromDpxWord(c.word), c.label);
  }
}

// Drop-frame skips the first labels of each minute except every tenth: two at 30, four at 60. So
// 00:01:00;00 does not exist at 30 and ;02 is the first, while at 60 ;03 is missing and ;04 is the
// first. 00:10:00;00 exists. At 25 no drop-frame label does.
TEST(RewrapTimecode, LabelsMustExistAtTheRate) {
  const struct {
    TimecodeLabel label;
    int labels;
    bool fits;
  } cases[] = {
      {{0, 0, 0, 23, false}, 24, true},  {{0, 0, 0, 24, false}, 24, false}, {{0, 0, 0, 29, true}, 30, true},
      {{0, 1, 0, 0, true}, 30, false},   {{0, 1, 0, 2, true}, 30, true},    {{0, 10, 0, 0, true}, 30, true},
      {{0, 1, 0, 3, true}, 60, false},   {{0, 1, 0, 4, true}, 60, true},    {{0, 0, 0, 0, true}, 25, false},
      {{0, 0, 0, 0, false}, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.text() + " at " + std::to_string(c.labels));
    // Fresh for each case, so text from an earlier refusal cannot carry over.
    std::string why;
    EXPECT_EQ(rewrap::LabelFitsRate(c.label, c.labels, &why), c.fits) << why;
    // A reason is given exactly when the label is refused.
    EXPECT_EQ(why.empty(), c.fits);
  }
}
