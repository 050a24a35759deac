/*
 * Tests the arithmetic between frame numbers and timecode labels, for drop-frame, non-drop-frame,
 * negative and plain counter definitions. Small helpers build a definition, print a record and
 * parse a label, so most tests go from frame number to record to text and back again. Tables pin
 * the known boundaries, a two-hour walk checks each label against an independent count, and tracks
 * written by ffmpeg serve as an outside reference. That last test runs the ffmpeg and ffprobe
 * commands and writes a movie in the build directory.
 */
#include "platform/quicktime/handlers/timecode_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "tests/support/test_files.h"

namespace qt {
namespace {

TimeCodeDef makeDef(int numFrames, std::int32_t flags) {
  TimeCodeDef d;
  d.flags = flags;
  d.numFrames = static_cast<std::uint8_t>(numFrames);
  // Time scale and frame duration do not enter label arithmetic; plausible values all the same.
  d.fTimeScale = numFrames * 1000;
  d.frameDuration = (flags & tcDropFrame) ? 1001 : 1000;
  return d;
}

// The first byte written is the length and the characters follow it, so the result is read from
// buf + 1 for buf[0] characters and does not depend on a terminating zero.
std::string text(const TimeCodeDef& def, const TimeCodeRecord& rec) {
  unsigned char buf[32];
  std::memset(buf, 0xEE, sizeof buf);
  TimeCodeToCountedString(def, rec, buf);
  return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
}

std::string labelOf(const TimeCodeDef& def, long frameNumber) {
  return text(def, TimeCodeFromFrameNumber(def, frameNumber));
}

// Parses "HH:MM:SS:FF" / "HH:MM:SS;FF" / "-HH:..." back into a record.
TimeCodeRecord parse(const std::string& s) {
  TimeCodeRecord r{};
  const bool negative = !s.empty() && s[0] == '-';
  unsigned h = 0, m = 0, sec = 0, f = 0;
  char sep = 0;
  // %c accepts either separator, so one format reads drop-frame and non-drop-frame labels. The
  // separator is then ignored: how a label counts is decided by the definition it is used with.
  EXPECT_EQ(std::sscanf(s.c_str() + (negative ? 1 : 0), "%u:%u:%u%c%u", &h, &m, &sec, &sep, &f), 5) << s;
  r.t.hours = static_cast<std::uint8_t>(h);
  // The sign travels in the top bit of the minutes byte, which 0 to 59 leaves free. "-00:01:00:00"
  // therefore gives minutes 0x81.
  r.t.minutes = static_cast<std::uint8_t>(m | (negative ? 0x80u : 0u));
  r.t.seconds = static_cast<std::uint8_t>(sec);
  r.t.frames = static_cast<std::uint8_t>(f);
  return r;
}

constexpr std::int32_t kDF = tcDropFrame | tc24HourMax;
constexpr std::int32_t kNDF = tc24HourMax;

TEST(TimeCodeMath, FrameNumbersAndLabelsBothWays) {
  struct Case {
    int numFrames;
    std::int32_t flags;
    long frame;
    const char* label;
  };
  // A 30-label drop-frame minute has 1800 frames when its number is a multiple of ten, otherwise
  // 1798. Ten minutes make 1800 + 9 * 1798 = 17982 frames, an hour 107892 and a day 2589408. Frame
  // 1800 is the first of minute 1, whose labels ;00 and ;01 are skipped, hence 00:01:00;02.
  const Case cases[] = {
      // 24, 25 and 30 non-drop-frame.
      {24, kNDF, 0, "00:00:00:00"},
      {24, kNDF, 23, "00:00:00:23"},
      {24, kNDF, 24, "00:00:01:00"},
      {24, kNDF, 86400, "01:00:00:00"},
      {24, kNDF, 2073599, "23:59:59:23"},
      {25, kNDF, 90000, "01:00:00:00"},
      {25, kNDF, 900000, "10:00:00:00"},
      {25, kNDF, 2159999, "23:59:59:24"},
      {30, kNDF, 1800, "00:01:00:00"},
      {30, kNDF, 17982, "00:09:59:12"},
      {30, kNDF, 107892, "00:59:56:12"},
      // 29.97 drop-frame: two labels a minute, none in every tenth minute.
      {30, kDF, 0, "00:00:00;00"},
      {30, kDF, 1799, "00:00:59;29"},
      {30, kDF, 1800, "00:01:00;02"},
      {30, kDF, 1801, "00:01:00;03"},
      {30, kDF, 3597, "00:01:59;29"},
      {30, kDF, 3598, "00:02:00;02"},
      {30, kDF, 17981, "00:09:59;29"},
      {30, kDF, 17982, "00:10:00;00"},
      {30, kDF, 17983, "00:10:00;01"},
      {30, kDF, 19781, "00:10:59;29"},
      {30, kDF, 19782, "00:11:00;02"},
      {30, kDF, 107891, "00:59:59;29"},
      {30, kDF, 107892, "01:00:00;00"},
      {30, kDF, 2589407, "23:59:59;29"},
      // 59.94 drop-frame: four labels a minute.
      {60, kDF, 3599, "00:00:59;59"},
      {60, kDF, 3600, "00:01:00;04"},
      {60, kDF, 3601, "00:01:00;05"},
      {60, kDF, 35963, "00:09:59;59"},
      {60, kDF, 35964, "00:10:00;00"},
      {60, kDF, 215784, "01:00:00;00"},
      {60, kDF, 5178815, "23:59:59;59"},
      // Drop-frame flag below 30 labels a second drops nothing (and never underflows).
      {1, tcDropFrame, 3661, "01:01:01;00"},
      {15, tcDropFrame, 900, "00:01:00;00"},
      // Without tc24HourMax the hours go on past 24.
      {30, 0, 2592000, "24:00:00:00"},
      {30, tcDropFrame, 2589408, "24:00:00;00"},
      {24, 0, 255L * 86400 + 23, "255:00:00:23"},
      // Negative times.
      {30, tcNegTimesOK, -1, "-00:00:00:01"},
      {30, tcNegTimesOK | kDF, -1800, "-00:01:00;02"},
      {25, tcNegTimesOK | tc24HourMax, -2159999, "-23:59:59:24"},
  };
  for (const Case& c : cases) {
    const TimeCodeDef def = makeDef(c.numFrames, c.flags);
    SCOPED_TRACE(testing::Message() << c.numFrames << " labels/s flags " << c.flags << " frame " << c.frame);
    const TimeCodeRecord rec = TimeCodeFromFrameNumber(def, c.frame);
    EXPECT_EQ(text(def, rec), c.label);
    EXPECT_EQ(FrameNumberFromTimeCode(def, rec), c.frame);
    // Goes back from the written label too. Without this, a wrong field layout used the same way
    // in both directions could cancel itself out.
    EXPECT_EQ(FrameNumberFromTimeCode(def, parse(c.label)), c.frame);
  }
}

TEST(TimeCodeMath, WrapsAtTwentyFourHoursAndBackFromIt) {
  struct Case {
    int numFrames;
    std::int32_t flags;
    long frame;
    const char* label;
  };
  // Wrapping removes whole days, however many: 10 days and 5 frames give frame 5. Without
  // tc24HourMax the hours run to 255, and hour 256 shows as 00, not as the 16 a 24-hour wrap would
  // give. A negative number without tcNegTimesOK is taken from the day's length: -1 becomes
  // 2589407 in 30-label drop-frame.
  const Case cases[] = {
      {30, kDF, 2589408, "00:00:00;00"},
      {30, kDF, 2589408 + 1800, "00:01:00;02"},
      {30, kNDF, 2592000, "00:00:00:00"},
      {30, kNDF, 10L * 2592000 + 5, "00:00:00:05"},
      {60, kDF, 5178816, "00:00:00;00"},
      {24, 0, 256L * 86400, "00:00:00:00"},  // past what the hours field holds
      // A negative frame number without tcNegTimesOK counts back from 24 hours.
      {30, kDF, -1, "23:59:59;29"},
      {24, kNDF, -1, "23:59:59:23"},
      {24, 0, -24, "23:59:59:00"},
      {30, kNDF, -2592000, "00:00:00:00"},
      {30, kNDF, std::numeric_limits<long>::min(), nullptr},
      // With tcNegTimesOK and tc24HourMax the magnitude wraps; a wrapped zero is not negative.
      {30, tcNegTimesOK | kNDF, -2592000, "00:00:00:00"},
      {30, tcNegTimesOK | kNDF, -2592001, "-00:00:00:01"},
      {30, tcNegTimesOK | kNDF, std::numeric_limits<long>::min(), nullptr},
  };
  for (const Case& c : cases) {
    const TimeCodeDef def = makeDef(c.numFrames, c.flags);
    SCOPED_TRACE(testing::Message() << c.numFrames << " labels/s flags " << c.flags << " frame " << c.frame);
    const std::string got = labelOf(def, c.frame);
    // The smallest long has no positive counterpart, so taking its magnitude by plain negation
    // would overflow. These rows ask only that each field stays in its range.
    if (c.label) {
      EXPECT_EQ(got, c.label);
    } else {
      // Extreme inputs: only a well-formed label in range is asked for.
      const TimeCodeRecord r = TimeCodeFromFrameNumber(def, c.frame);
      EXPECT_LT(r.t.hours, 24);
      // The mask removes the sign bit, which may be set when negative times are allowed.
      EXPECT_LT(r.t.minutes & 0x7F, 60);
      EXPECT_LT(r.t.seconds, 60);
      EXPECT_LT(r.t.frames, c.numFrames);
    }
  }
}

// Walks every frame of two hours (all the minute patterns and an hour boundary) and checks each label
// against the one before it: the next label in counting order, with exactly the dropped labels
// skipped, and back to the same frame number.
TEST(TimeCodeMath, EveryFrameIsTheNextLabel) {
  for (const int numFrames : {24, 30, 60}) {
    for (const std::int32_t flags : {kNDF, kDF}) {
      // Below 30 labels a second nothing is dropped, while the formula below would expect 2 * 24 /
      // 30 = 1 label a minute.
      if (numFrames == 24 && flags == kDF) continue;
      const TimeCodeDef def = makeDef(numFrames, flags);
      const int dropped = DroppedLabelsPerMinute(def);
      EXPECT_EQ(dropped, flags == kDF ? 2 * numFrames / 30 : 0);
      // These four counters step like an odometer, apart from the code under test, and hold the
      // label that the current frame must have.
      int h = 0, m = 0, s = 0, f = 0;
      long frame = 0;
      int mismatches = 0;
      for (; h < 2; ++frame) {
        const TimeCodeRecord r = TimeCodeFromFrameNumber(def, frame);
        if (r.t.hours != h || r.t.minutes != m || r.t.seconds != s || r.t.frames != f ||
            FrameNumberFromTimeCode(def, r) != frame) {
          // Reports just the first four mismatches so that one systematic error does not flood the
          // log. The total is still checked after the walk.
          if (++mismatches < 5) ADD_FAILURE() << numFrames << " flags " << flags << " frame " << frame;
        }
        if (++f == numFrames) {
          f = 0;
          if (++s == 60) {
            s = 0;
            if (++m == 60) {
              m = 0;
              ++h;
            }
            // Runs after the carry into minutes and hours, so m is already the new minute.
            // 00:00:59;29 is followed by 00:01:00;02, while minute 10 and minute 0 of a new hour
            // start at frame 0.
            if (m % 10 != 0) f = dropped;
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
      // An hour is 3600 seconds of labels less 54 dropping minutes; a day is 24 of them.
      EXPECT_EQ(frame, 2 * (3600L * numFrames - 54L * dropped));
      // With 30 drop-frame labels this is 24 * (108000 - 108) = 2589408, so frame 2589407 carries
      // the day's last label and the next one wraps to zero.
      const long day = 24 * (3600L * numFrames - 54L * dropped);
      const std::string sep = flags == kDF ? ";" : ":";
      EXPECT_EQ(labelOf(def, day - 1), "23:59:59" + sep + std::to_string(numFrames - 1));
      EXPECT_EQ(labelOf(def, day), "00:00:00" + sep + "00");
    }
  }
}

// With 0 labels a second the conversions have nothing to divide by. They must return zero instead
// of failing, since callers can reach them without asking for the status first.
TEST(TimeCodeMath, DefinitionWithoutLabelsIsRefused) {
  for (const std::int32_t flags : {0, kDF, tcNegTimesOK}) {
    const TimeCodeDef def = makeDef(0, flags);
    EXPECT_EQ(TimeCodeDefStatus(def), paramErr);
    EXPECT_EQ(DroppedLabelsPerMinute(def), 0);
    const TimeCodeRecord r = TimeCodeFromFrameNumber(def, 12345);
    EXPECT_EQ(r.c_counter, 0);
    EXPECT_EQ(FrameNumberFromTimeCode(def, parse("01:02:03:04")), 0);
  }
  EXPECT_EQ(TimeCodeDefStatus(makeDef(1, kDF)), noErr);
  EXPECT_EQ(TimeCodeDefStatus(makeDef(0, tcCounter)), noErr);  // a counter needs no labels
}

// The same record means two things. Its minutes byte is 0x81: with tcNegTimesOK that is minus one
// minute, -1800 frames; without it the top bit is ignored and the value is 1800.
TEST(TimeCodeMath, NegativeBitCountsOnlyWithNegativeTimes) {
  const TimeCodeRecord rec = parse("-00:01:00:00");
  EXPECT_EQ(FrameNumberFromTimeCode(makeDef(30, kNDF | tcNegTimesOK), rec), -1800);
  EXPECT_EQ(text(makeDef(30, kNDF | tcNegTimesOK), rec), "-00:01:00:00");
  EXPECT_EQ(FrameNumberFromTimeCode(makeDef(30, kNDF), rec), 1800);
  EXPECT_EQ(text(makeDef(30, kNDF), rec), "00:01:00:00");
}

TEST(TimeCodeMath, CounterDefinitionsUseTheCounterForm) {
  // The counter flag overrides the label rules. 2592000 is exactly one day at 30 labels a second
  // and -7 is negative without tcNegTimesOK, yet both must come through unchanged.
  const TimeCodeDef def = makeDef(30, tcCounter | tc24HourMax);
  for (const long n : {0L, 1L, 12345L, -7L, 2592000L, 2147483647L}) {
    const TimeCodeRecord r = TimeCodeFromFrameNumber(def, n);
    EXPECT_EQ(r.c_counter, n);
    EXPECT_EQ(FrameNumberFromTimeCode(def, r), n);
    EXPECT_EQ(text(def, r), std::to_string(n));
  }
}

TEST(TimeCodeMath, CountedStringFitsItsBuffer) {
  TimeCodeRecord r{};
  // The largest value in every byte gives the longest label: minutes 0xFF splits into the sign and
  // 127. The text is 16 characters, 17 bytes with its length.
  r.t = {255, 0xFF, 255, 255};
  unsigned char buf[33];
  std::memset(buf, 0xEE, sizeof buf);
  TimeCodeToCountedString(makeDef(30, kDF | tcNegTimesOK), r, buf);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf + 1), buf[0]), "-255:127:255;255");
  // Byte 32 lies just past the 32 bytes that callers provide and must keep its fill value.
  EXPECT_EQ(buf[32], 0xEE);
  // The most negative counter cannot be negated in 32 bits, so printing it as a minus sign and a
  // magnitude needs a wider type.
  r.c_counter = std::numeric_limits<std::int32_t>::min();
  TimeCodeToCountedString(makeDef(30, tcCounter), r, buf);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf + 1), buf[0]), "-2147483648");
}

// ffmpeg stores a tmcd track's start as a frame number that it computes from -timecode; ours must
// agree both ways.
std::string run(const std::string& cmd) { return m2dtest::RunCommand(cmd).out; }

TEST(TimeCodeMath, AgreesWithFfmpegTimecodeTracks) {
  struct Case {
    const char* rate;
    int numFrames;
    std::int32_t flags;
    const char* label;
  };
  const Case cases[] = {
      {"30000/1001", 30, kDF, "00:00:59;29"},  {"30000/1001", 30, kDF, "00:01:00;02"},
      {"30000/1001", 30, kDF, "00:10:00;00"},  {"30000/1001", 30, kDF, "23:59:59;29"},
      {"60000/1001", 60, kDF, "00:01:00;04"},  {"60000/1001", 60, kDF, "01:00:00;00"},
      {"30000/1001", 30, kNDF, "00:10:00:00"}, {"25", 25, kNDF, "10:00:00:00"},
      {"24", 24, kNDF, "23:59:59:23"},
  };
  const std::string mov = std::string(MOV2DPX_BINARY_DIR) + "/timecode_math_oracle.mov";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The label is quoted because the ';' of a drop-frame label would otherwise end the shell
    // command. The -y option lets each case overwrite the movie of the one before.
    const std::string make = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x48:r=") + c.rate +
                             ":d=0.1 -c:v rawvideo -pix_fmt uyvy422 -timecode '" + c.label + "' '" + mov +
                             "' 2>&1";
    // Errors are the one thing ffmpeg prints at this log level, and 2>&1 brings them into the
    // output, so empty output stands for success.
    ASSERT_EQ(run(make), "");
    // The tmcd sample: one big-endian 32-bit frame number, shown by ffprobe as a hex dump.
    const std::string dump = run("ffprobe -v error -select_streams d -show_packets -show_data '" + mov +
                                 "' | grep '^00000000:'");
    // The dump prints bytes in groups of two, so the number arrives as two 16-bit halves. Frame
    // 17982 is 0x463E and appears as "0000 463e".
    unsigned hi = 0, lo = 0;
    ASSERT_EQ(std::sscanf(dump.c_str(), "00000000: %4x %4x", &hi, &lo), 2) << dump;
    const long ffmpegFrame = static_cast<long>((hi << 16) | lo);
    const TimeCodeDef def = makeDef(c.numFrames, c.flags);
    EXPECT_EQ(FrameNumberFromTimeCode(def, parse(c.label)), ffmpegFrame);
    EXPECT_EQ(labelOf(def, ffmpegFrame), c.label);
  }
  std::remove(mov.c_str());
}

}  // namespace
}  // namespace qt
