// Timecode as independent readers see it, end to end: ffmpeg's movies at the common rates, each
// starting just before a label that matters (a second, a dropped minute, labels 38 and 45 above 30
// a second), converted; ffprobe reads every file's timecode as the movie's label, and to-movie
// gives back the movie's start and drop-frame mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace {

struct RateCase {
  const char* name;
  const char* rate;   // ffmpeg's form
  int labels;         // labels a second
  int dropped;        // labels dropped at the start of each minute but every tenth
  const char* start;  // the movie's first label
  int frames;
};

const RateCase kCases[] = {
    {"24", "24", 24, 0, "00:00:59:22", 4},
    {"25", "25", 25, 0, "00:59:59:23", 4},
    {"2997df", "30000/1001", 30, 2, "00:00:59;28", 4},
    {"2997df_ten", "30000/1001", 30, 2, "00:09:59;29", 2},
    {"2997ndf", "30000/1001", 30, 0, "00:00:59:28", 4},
    {"30", "30", 30, 0, "01:00:00:28", 4},
    {"48", "48", 48, 0, "00:00:00:37", 10},
    {"50", "50", 50, 0, "10:00:00:37", 14},
    {"5994df", "60000/1001", 60, 4, "00:00:59;37", 26},
    {"5994df_45", "60000/1001", 60, 4, "00:01:00;44", 3},
    {"60", "60", 60, 0, "00:00:00:37", 25},
};

std::string FrameTimecode(const std::string& dpx) {
  std::string text = m2dtest::TrimEnd(
      m2dtest::RunCommand("ffprobe -v error -show_entries frame_tags=timecode -of csv=p=0 " + m2dtest::ShellQuoted(dpx))
          .out);
  if (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

std::string LabelText(const moviefacts::Label& l) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d%c%02d", l.h, l.m, l.s, l.drop ? ';' : ':', l.f);
  return s;
}

}  // namespace

TEST(TimecodeRoundTrip, FfprobeReadsEveryFilesLabelAndToMovieGivesBackTheStartAndMode) {
  for (const RateCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.start);
    const std::string dir = m2dtest::FreshDir("cli_timecode_round_trip", c.name).string();
    const std::string movie = dir + "/tc_" + c.name + ".mov";
    const auto made = m2dtest::RunCommand(
        std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x16:rate=") + c.rate + " -frames:v " +
        std::to_string(c.frames) + " -c:v r10k -timecode '" + c.start + "' " + m2dtest::ShellQuoted(movie) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_EQ(m2dtest::ProbeVideoTimecode(movie), c.start);

    std::filesystem::create_directory(dir + "/dpx");
    const clitest::RunResult converted = clitest::RunMov2dpx({"-q", "-o", dir + "/dpx", movie});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const std::vector<std::string> files = clitest::SplitLines(converted.out);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(c.frames));
    moviefacts::Label label = moviefacts::ParseLabel(c.start);
    for (const std::string& file : files) {
      EXPECT_EQ(FrameTimecode(file), LabelText(label)) << file;
      moviefacts::Advance(label, c.labels, c.dropped);
    }

    const std::string back = dir + "/back.mov";
    const clitest::RunResult rewrapped = clitest::RunMov2dpx({"to-movie", dir + "/dpx", "-o", back});
    ASSERT_EQ(rewrapped.exitStatus, 0) << rewrapped.err;
    EXPECT_EQ(rewrapped.err.find("timecode"), std::string::npos) << rewrapped.err;
    EXPECT_EQ(m2dtest::ProbeVideoTimecode(back), c.start);
  }
}
