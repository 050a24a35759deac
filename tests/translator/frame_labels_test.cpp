// Frames found by timecode label: counted in the movie's counting (frame pairs above 30 a second
// never enter it, drop-frame whatever the separator), across midnight and through a break in the
// timecode, a last end past the sequence placed where it would be, and each label that names no
// frame refused with its reason.
#include "translator/frame_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using timecode::Label;
using timecode::Rate;
using timecode::Timecode;

namespace {

// A sequence of frames whose timecode runs on from a start (drop-frame when written with ';'),
// or, with a break, restarts at a second start.
struct Sequence {
  std::vector<Timecode> frames;

  Sequence(Rate rate, const std::string& start, int length, int breakAt = -1, const std::string& restart = "") {
    std::optional<Timecode> tc = Timecode::FromText(rate, start);
    for (int k = 0; k < length; ++k) {
      if (k == breakAt) tc = Timecode::FromText(rate, restart);
      EXPECT_TRUE(tc) << start << " / " << restart;
      frames.push_back(tc ? *tc : Timecode());
      if (tc) *tc = *tc + 1;
    }
  }
  translator::TimecodeAtPosition at() const {
    return [this](std::int32_t i) -> std::optional<Timecode> {
      if (i < 0 || static_cast<std::size_t>(i) >= frames.size()) return std::nullopt;
      return frames[static_cast<std::size_t>(i)];
    };
  }
};

}  // namespace

TEST(FrameLabels, ALabelIsTheFrameShownWithItOrARefusalWithTheReason) {
  const Rate r25{25, 1}, r2997{30000, 1001}, r50{50, 1}, r5994{60000, 1001};
  const struct {
    const char* name;
    Sequence sequence;
    const char* label;
    bool lastEnd;         // the range's last end, which may lie past the sequence
    int position;         // -1: refused
    std::string problem;  // when refused
  } cases[] = {
      {"25", Sequence(r25, "01:00:00:00", 60), "01:00:01:10", false, 35, ""},
      {"29.97 drop-frame, across a dropped minute", Sequence(r2997, "00:00:59;28", 10), "00:01:00;02", false, 2, ""},
      {"29.97 drop-frame, typed with ':'", Sequence(r2997, "00:00:59;28", 10), "00:01:00:03", false, 3, ""},
      // Above 30 a second every frame has a label of its own: 01:00:00:41 is the 41st frame.
      {"50", Sequence(r50, "01:00:00:00", 100), "01:00:00:41", false, 41, ""},
      {"50, the second second", Sequence(r50, "01:00:00:00", 100), "01:00:01:00", false, 50, ""},
      {"59.94 drop-frame", Sequence(r5994, "00:00:59;50", 20), "00:01:00;05", false, 11, ""},
      {"across midnight", Sequence(r25, "23:59:59:20", 10), "00:00:00:02", false, 7, ""},
      {"a break in the timecode", Sequence(r25, "01:00:00:00", 20, 10, "02:00:00:00"), "02:00:00:03", false, 13, ""},
      {"a first end past the last frame", Sequence(r50, "01:00:00:00", 100), "01:00:02:00", false, -1,
       "--frames: 01:00:02:00 is no frame of the movie (its timecode runs from 01:00:00:00 to 01:00:01:49)"},
      {"before the first frame", Sequence(r25, "01:00:00:00", 10), "00:59:59:24", false, -1,
       "--frames: 00:59:59:24 is no frame of the movie (its timecode runs from 01:00:00:00 to 01:00:00:09)"},
      {"a frame the rate does not count", Sequence(r50, "01:00:00:00", 100), "01:00:00:55", false, -1,
       "--frames: 01:00:00:55 has frame 55, the rate counts 0 to 49"},
      {"a dropped label", Sequence(r2997, "00:00:59;28", 10), "00:01:00;01", false, -1,
       "--frames: 00:01:00;01 does not exist in drop-frame timecode"},
      // A last end past the sequence is where it would be, as a frame number past the end is.
      {"a last end past the last frame", Sequence(r50, "01:00:00:00", 100), "01:00:02:10", true, 110, ""},
      {"a last end past the end, drop-frame", Sequence(r2997, "00:00:59;28", 10), "00:01:00;15", true, 15, ""},
      {"a last end past the end, across midnight", Sequence(r25, "23:59:59:20", 10), "00:00:01:00", true, 30, ""},
      {"a last end past the end, after a break", Sequence(r25, "01:00:00:00", 20, 10, "02:00:00:00"), "02:00:00:12",
       true, 22, ""},
      {"a last end before the first frame", Sequence(r25, "01:00:00:00", 10), "00:59:59:24", true, -1,
       "--frames: 00:59:59:24 is no frame of the movie (its timecode runs from 01:00:00:00 to 01:00:00:09)"},
      {"a last end in a break of the timecode", Sequence(r25, "01:00:00:00", 20, 10, "02:00:00:00"), "01:30:00:00",
       true, -1, "--frames: 01:30:00:00 is no frame of the movie (its timecode runs from 01:00:00:00 to 02:00:00:09)"},
      {"a last end the rate does not count", Sequence(r50, "01:00:00:00", 100), "01:00:02:55", true, -1,
       "--frames: 01:00:02:55 has frame 55, the rate counts 0 to 49"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Label> label = timecode::ParseLabel(c.label);
    ASSERT_TRUE(label);
    std::string problem;
    const auto position = translator::PositionOfLabel(*label, c.sequence.frames.front(),
                                                      static_cast<std::int32_t>(c.sequence.frames.size()),
                                                      c.sequence.at(), &problem, c.lastEnd);
    if (c.position >= 0) {
      EXPECT_EQ(position, c.position) << problem;
    } else {
      EXPECT_FALSE(position);
      EXPECT_EQ(problem, c.problem);
    }
  }
}
