// The timecode type: one table of (rate, frame, word, text) rows, each held against ffprobe's
// reading of a DPX file that carries the word; then labels typed and read, and what a rate can
// label.
#include "timecode/timecode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "dpx/byte_order.h"
#include "dpx/header_template.h"
#include "tests/support/test_files.h"

namespace timecode {
// gtest's form of a value in a failure message.
void PrintTo(const Timecode& t, std::ostream* os) { *os << t.text() << " (frame " << t.frame() << ")"; }
void PrintTo(const Label& l, std::ostream* os) { *os << l.text(); }
}  // namespace timecode

using timecode::Label;
using timecode::Rate;
using timecode::Timecode;

namespace {

struct WordCase {
  Rate rate;
  bool dropFrame;
  std::int64_t frame;  // since 00:00:00:00
  std::uint32_t word;
  const char* text;  // as ffprobe reads the word
};

// Seconds crossed, dropped minutes, the last label of a day and, above 30 labels a second, labels
// 38 and 45 (whose pair digits 19 and 22 would read as flags if written plainly) and the odd frame
// of a pair, which goes into the hours byte at 50 and into the seconds byte at other rates.
const WordCase kWords[] = {
    {{24, 1}, false, 86423, 0x01000023, "01:00:00:23"},
    {{24, 1}, false, 24, 0x00000100, "00:00:01:00"},
    {{24000, 1001}, false, 2073599, 0x23595923, "23:59:59:23"},
    {{25, 1}, false, 1499, 0x00005924, "00:00:59:24"},
    {{25, 1}, false, 90000, 0x01000000, "01:00:00:00"},
    {{30000, 1001}, false, 108000, 0x01000000, "01:00:00:00"},
    {{30000, 1001}, false, 1800, 0x00010000, "00:01:00:00"},
    {{30000, 1001}, true, 1799, 0x00005969, "00:00:59;29"},
    {{30000, 1001}, true, 1800, 0x00010042, "00:01:00;02"},
    {{30000, 1001}, true, 17982, 0x00100040, "00:10:00;00"},
    {{30000, 1001}, true, 107892, 0x01000040, "01:00:00;00"},
    {{30000, 1001}, true, 2589407, 0x23595969, "23:59:59;29"},
    {{30, 1}, false, 29, 0x00000029, "00:00:00:29"},
    {{30, 1}, false, 2591999, 0x23595929, "23:59:59:29"},
    {{48, 1}, false, 38, 0x00000019, "00:00:00:38"},
    {{48, 1}, false, 45, 0x00008022, "00:00:00:45"},
    {{48, 1}, false, 48, 0x00000100, "00:00:01:00"},
    {{50, 1}, false, 38, 0x00000019, "00:00:00:38"},
    {{50, 1}, false, 180045, 0x81000022, "01:00:00:45"},
    {{50, 1}, false, 180044, 0x01000022, "01:00:00:44"},
    {{50, 1}, false, 4319999, 0xA3595924, "23:59:59:49"},
    {{60000, 1001}, true, 38, 0x00000059, "00:00:00;38"},
    {{60000, 1001}, true, 45, 0x00008062, "00:00:00;45"},
    {{60000, 1001}, true, 3596, 0x00005968, "00:00:59;56"},
    {{60000, 1001}, true, 3600, 0x00010042, "00:01:00;04"},
    {{60000, 1001}, true, 3601, 0x00018042, "00:01:00;05"},
    {{60000, 1001}, true, 215784, 0x01000040, "01:00:00;00"},
    {{60000, 1001}, false, 45, 0x00008022, "00:00:00:45"},
    {{60, 1}, false, 38, 0x00000019, "00:00:00:38"},
    {{60, 1}, false, 45, 0x00008022, "00:00:00:45"},
    {{60, 1}, false, 5183999, 0x2359D929, "23:59:59:59"},
};

std::string RateText(Rate r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// A DPX file of 8x2 10-bit RGB pixels whose header holds the rate and the word, big-endian.
std::string WriteDpx(const std::filesystem::path& dir, std::size_t index, Rate rate, std::uint32_t word) {
  constexpr std::uint32_t kWidth = 8, kHeight = 2, kBytes = kWidth * kHeight * 4;
  DPXHeader h = dpx::MakeHeaderTemplate(kWidth, kHeight);
  h.fileInfo.fileSize = 2048 + kBytes;
  h.filmInfo.frameRate = static_cast<float>(static_cast<double>(rate.num) / static_cast<double>(rate.den));
  h.videoInfo.tSampleRate = h.filmInfo.frameRate;
  h.videoInfo.timeCode = word;
  if (std::endian::native == std::endian::little) FlipDPXHeaderEndianness(&h);
  const std::string path = (dir / ("word_" + std::to_string(index) + ".dpx")).string();
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(&h), sizeof h);
  const std::string pixels(kBytes, '\x40');
  f.write(pixels.data(), kBytes);
  return path;
}

}  // namespace

TEST(TimecodeWords, EveryRowAsTheTypeAndFfprobeReadIt) {
  const auto dir = m2dtest::FreshDir("timecode", "words");
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    const WordCase& c = kWords[i];
    SCOPED_TRACE(RateText(c.rate) + (c.dropFrame ? " DF " : " NDF ") + c.text);
    const Timecode tc(c.rate, c.dropFrame, c.frame);
    EXPECT_EQ(tc.word(), c.word) << std::hex << tc.word();
    EXPECT_EQ(tc.text(), c.text);
    EXPECT_EQ(tc.frame(), c.frame);
    EXPECT_EQ(tc.dropFrame(), c.dropFrame);
    std::string why;
    EXPECT_EQ(Timecode::FromWord(c.rate, c.word, &why), tc) << why;
    EXPECT_EQ(Timecode::FromText(c.rate, c.text, &why), tc) << why;
    EXPECT_EQ(Timecode::FromLabel(c.rate, tc.label(), &why), tc) << why;

    const std::string path = WriteDpx(dir, i, c.rate, c.word);
    const auto probed = m2dtest::RunCommand("ffprobe -v error -show_entries frame_tags=timecode -of csv=p=0 " +
                                            m2dtest::ShellQuoted(path));
    ASSERT_EQ(probed.status, 0) << probed.out;
    std::string text = m2dtest::TrimEnd(probed.out);
    if (!text.empty() && text.back() == ',') text.pop_back();  // csv's empty second column
    EXPECT_EQ(text, c.text) << path;
  }
}

TEST(TimecodeWords, LabelsTheWordCannotHold) {
  // 120 labels a second would need pair 59 in two tens bits; hours past 39 have no digits.
  EXPECT_EQ(Timecode(Rate{120, 1}, false, 119).word(), timecode::kNoWord);
  EXPECT_EQ(timecode::WordOf(Label{40, 0, 0, 0, false}, 24), timecode::kNoWord);
  EXPECT_EQ(timecode::WordOf(Label{0, 0, 0, 0, false}, 24), 0u);
  EXPECT_EQ(Timecode(Rate{80, 1}, false, 79).word(), 0x00008039u);
  // The flag says drop-frame, but 25 labels a second have no drop-frame counting.
  std::string why;
  EXPECT_EQ(Timecode::FromWord(Rate{25, 1}, 0x00000040, &why), std::nullopt);
  EXPECT_EQ(why, "drop-frame timecode needs 29.97 or 59.94 frames a second");
  EXPECT_EQ(Timecode::FromWord(Rate{25, 1}, timecode::kNoWord, &why), std::nullopt);
  EXPECT_EQ(why, "no timecode");
  EXPECT_EQ(Timecode::FromWord(Rate{25, 1}, 0x0000000A, &why), std::nullopt);
  EXPECT_EQ(why, "the word 0000000A is no timecode label");
  // Frame 25 at 25 a second is a label of no second.
  EXPECT_EQ(Timecode::FromWord(Rate{25, 1}, 0x00000025, &why), std::nullopt);
  EXPECT_EQ(why, "00:00:00:25 has frame 25, the rate counts 0 to 24");
}

TEST(TimecodeArithmetic, CountsWrapIntoTheDay) {
  const struct {
    Rate rate;
    bool dropFrame;
    std::int64_t frame;
    const char* text;
  } cases[] = {
      {{30000, 1001}, true, -1, "23:59:59;29"},   {{30000, 1001}, true, 2589408, "00:00:00;00"},
      {{24, 1}, false, 86400 * 24, "00:00:00:00"}, {{24, 1}, false, -24, "23:59:59:00"},
      {{60000, 1001}, true, 5178816, "00:00:00;00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Timecode(c.rate, c.dropFrame, c.frame).text(), c.text);
  }
  const Timecode start = *Timecode::FromText(Rate{30000, 1001}, "00:00:59;28");
  EXPECT_EQ((start + 2).text(), "00:01:00;02");
  EXPECT_EQ((start + -1799 + 1).text(), "00:00:00;00");
  EXPECT_EQ((Rate{24000, 1001}.labels()), 24u);
  EXPECT_EQ((Rate{25, 2}.labels()), 13u);
  EXPECT_EQ(Rate{}.labels(), 0u);
}

TEST(TimecodeLabels, TypedLabels) {
  const struct {
    const char* text;
    std::optional<Label> label;
  } cases[] = {
      {"01:00:00:00", Label{1, 0, 0, 0, false}},
      {"00:59:59;29", Label{0, 59, 59, 29, true}},
      {"00:01:00.02", Label{0, 1, 0, 2, true}},
      {"1:2:3:4", Label{1, 2, 3, 4, false}},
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
    EXPECT_EQ(timecode::ParseLabel(c.text), c.label);
  }
  EXPECT_EQ((Label{0, 59, 59, 29, true}.text()), "00:59:59;29");
}

TEST(TimecodeLabels, DpxWordsAndTheirDropFrameFlags) {
  const struct {
    std::uint32_t word;
    std::optional<Label> label;
  } cases[] = {
      {0x01000000, Label{1, 0, 0, 0, false}},
      {0x23595929, Label{23, 59, 59, 29, false}},
      {0x40010002, Label{0, 1, 0, 2, false}},  // bit 30 is a binary group flag, not the mode
      {0x00010042, Label{0, 1, 0, 2, true}},   // the flag in the frames byte
      {0x80008080, Label{0, 0, 0, 0, false}},  // colour frame and group flags are no digits
      {0xFFFFFFFF, std::nullopt},
      {0x0000000A, std::nullopt},  // not a digit
      {0x24000000, std::nullopt},  // hour 24
      {0x00600000, std::nullopt},  // minute 60
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(timecode::LabelOfWord(c.word, 30), c.label);
  }
}

TEST(TimecodeLabels, LabelsMustExistAtTheRate) {
  const struct {
    Label label;
    std::uint32_t labels;
    bool fits;
  } cases[] = {
      {{0, 0, 0, 23, false}, 24, true},  {{0, 0, 0, 24, false}, 24, false}, {{0, 0, 0, 29, true}, 30, true},
      {{0, 1, 0, 0, true}, 30, false},   {{0, 1, 0, 2, true}, 30, true},    {{0, 10, 0, 0, true}, 30, true},
      {{0, 1, 0, 3, true}, 60, false},   {{0, 1, 0, 4, true}, 60, true},    {{0, 0, 0, 0, true}, 25, false},
      {{0, 0, 0, 0, false}, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.text() + " at " + std::to_string(c.labels));
    std::string why;
    EXPECT_EQ(timecode::LabelFits(c.label, c.labels, &why), c.fits) << why;
    EXPECT_EQ(why.empty(), c.fits);
  }
}
