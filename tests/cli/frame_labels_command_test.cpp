// --frames by timecode label and {tc} names at the rates where a label and the DPX word part ways:
// above 30 a second the word counts frame pairs, and 29.97 and 59.94 drop labels. ffmpeg's movies,
// converted and verified by the same labels; ffprobe reads the labelled frames' timecode back, and
// a {tc} name is the label ffprobe shows for its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

struct Movie {
  const char* name;
  const char* rate;   // ffmpeg's form
  const char* start;  // the first frame's label; empty: no timecode track
  int frames;
};

const Movie kMovies[] = {
    {"tc25", "25", "00:59:59:20", 30},
    {"tc2997df", "30000/1001", "00:00:59;25", 30},
    {"tc50", "50", "01:00:00:00", 100},
    {"tc5994df", "60000/1001", "00:00:59;50", 70},
    {"notc", "25", "", 10},
};

// Each movie of kMovies as DIR/NAME.mov: a 10-bit RGB test pattern, small.
void MakeMovies(const fs::path& dir) {
  for (const Movie& m : kMovies) {
    const std::string timecode = *m.start ? std::string(" -timecode '") + m.start + "'" : "";
    const auto made =
        m2dtest::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x16:rate=") + m.rate +
                            " -frames:v " + std::to_string(m.frames) + " -c:v r10k" + timecode + " " +
                            m2dtest::ShellQuoted((dir / (std::string(m.name) + ".mov")).string()) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
  }
}

// The timecode ffprobe reads from a DPX file's header.
std::string ProbedLabel(const std::string& dpx) {
  std::string text = m2dtest::TrimEnd(
      m2dtest::RunCommand("ffprobe -v error -show_entries frame_tags=timecode -of csv=p=0 " + m2dtest::ShellQuoted(dpx))
          .out);
  if (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

// OUT/STEM_NUMBER.dpx for positions first to first + count - 1.
std::vector<std::string> Names(const fs::path& out, const std::string& stem, int first, int count) {
  std::vector<std::string> names;
  for (int k = first; k < first + count; ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", k);
    names.push_back((out / (stem + "_" + number + ".dpx")).string());
  }
  return names;
}

}  // namespace

TEST(FrameLabelsCommand, LabelsFindTheFramesShownWithThemAtEveryRate) {
  const fs::path dir = m2dtest::FreshDir("cli_frame_labels", "ranges");
  ASSERT_NO_FATAL_FAILURE(MakeMovies(dir));
  const struct {
    const char* movie;
    const char* frames;  // --frames
    int first;           // the position of the first frame written
    int count;
    const char* firstLabel;  // as ffprobe reads the first and last file
    const char* lastLabel;
  } cases[] = {
      {"tc25", "01:00:00:00-01:00:00:04", 5, 5, "01:00:00:00", "01:00:00:04"},
      // 00:01:00;00 and ;01 are dropped: 00:01:00;02 comes right after 00:00:59;29.
      {"tc2997df", "00:01:00;02-00:01:00;05", 5, 4, "00:01:00;02", "00:01:00;05"},
      {"tc2997df, typed with ':'", "00:01:00:02+4", 5, 4, "00:01:00;02", "00:01:00;05"},
      // Above 30 a second each frame has a label of its own, not a pair's.
      {"tc50", "01:00:00:10-01:00:00:40", 10, 31, "01:00:00:10", "01:00:00:40"},
      {"tc50", "01:00:01:05+3", 55, 3, "01:00:01:05", "01:00:01:07"},
      {"tc50", "01:00:01:45-", 95, 5, "01:00:01:45", "01:00:01:49"},
      {"tc50", "01:00:00:41-45", 41, 5, "01:00:00:41", "01:00:00:45"},
      // 00:01:00;00 to ;03 are dropped at 59.94.
      {"tc5994df", "00:01:00;04-00:01:00;45", 10, 42, "00:01:00;04", "00:01:00;45"},
      {"tc5994df", "-00:00:59;52", 0, 3, "00:00:59;50", "00:00:59;52"},
  };
  int run = 0;
  for (const auto& c : cases) {
    const std::string stem = std::string(c.movie).substr(0, std::string(c.movie).find(','));
    SCOPED_TRACE(std::string(c.movie) + " --frames " + c.frames);
    const std::string movie = (dir / (stem + ".mov")).string();
    const fs::path out = dir / ("out" + std::to_string(run++));
    const auto converted = clitest::RunMov2dpx({"-q", "-o", out.string(), "--frames", c.frames, movie});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const std::vector<std::string> files = clitest::SplitLines(converted.out);
    ASSERT_EQ(files, Names(out, stem, c.first, c.count));
    EXPECT_EQ(ProbedLabel(files.front()), c.firstLabel);
    EXPECT_EQ(ProbedLabel(files.back()), c.lastLabel);
    // verify plans the same frames from the same labels.
    const auto verified = clitest::RunMov2dpx({"verify", "-o", out.string(), "--frames", c.frames, movie});
    EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
    EXPECT_EQ(m2dtest::Occurrences(verified.out, std::to_string(c.count) + " frames checked in " + out.string() + ", all hold"), 1u)
        << verified.out;
  }
}

// A last label past the movie's end is the same rule as a frame number past it: the frames that
// exist are written and the run is incomplete, with the same words and the same exit status, and
// verify checks the frames that exist by either form.
TEST(FrameLabelsCommand, ALastLabelPastTheEndIsAFrameNumberPastIt) {
  const fs::path dir = m2dtest::FreshDir("cli_frame_labels", "past_the_end");
  ASSERT_NO_FATAL_FAILURE(MakeMovies(dir));
  const struct {
    const char* movie;
    const char* labels;   // --frames by label
    const char* numbers;  // the same frames by number
    int first;            // the position of the first frame written
    int written;
    std::string says;  // after "MOVIE: "
  } cases[] = {
      {"tc50", "01:00:01:40-01:00:02:10", "90-110", 90, 10,
       "10 of 21 frames written, incomplete (11 of the frames asked for are past the movie's end of 100 frames)"},
      {"tc50", "01:00:01:45+10", "95+10", 95, 5,
       "5 of 10 frames written, incomplete (5 of the frames asked for are past the movie's end of 100 frames)"},
      {"tc25", "-01:00:01:00", "-30", 0, 30,
       "30 of 31 frames written, incomplete (1 of the frames asked for is past the movie's end of 30 frames)"},
      // Counted on in drop-frame past the end: 00:01:00;20 is position 23, 00:01:01;00 would be 33.
      {"tc2997df", "00:01:00;20-00:01:01;00", "23-33", 23, 7,
       "7 of 11 frames written, incomplete (4 of the frames asked for are past the movie's end of 30 frames)"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.movie) + " --frames " + c.labels + " / " + c.numbers);
    const std::string movie = (dir / (std::string(c.movie) + ".mov")).string();
    const fs::path byLabels = dir / ("labels" + std::to_string(run));
    const fs::path byNumbers = dir / ("numbers" + std::to_string(run++));
    const auto labelled = clitest::RunMov2dpx({"-o", byLabels.string(), "--frames", c.labels, movie});
    const auto numbered = clitest::RunMov2dpx({"-o", byNumbers.string(), "--frames", c.numbers, movie});
    EXPECT_EQ(labelled.exitStatus, 1) << labelled.err;
    EXPECT_EQ(numbered.exitStatus, labelled.exitStatus) << numbered.err;
    EXPECT_EQ(m2dtest::Occurrences(labelled.err, movie + ": " + c.says + "\n"),
              m2dtest::Occurrences(numbered.err, movie + ": " + c.says + "\n"));
    EXPECT_GE(m2dtest::Occurrences(labelled.err, movie + ": " + c.says + "\n"), 1u) << labelled.err;
    EXPECT_EQ(clitest::SplitLines(labelled.out), Names(byLabels, c.movie, c.first, c.written));
    EXPECT_EQ(clitest::SplitLines(numbered.out), Names(byNumbers, c.movie, c.first, c.written));
    // verify by either form checks the frames that exist, as it does for a number range.
    for (const char* frames : {c.labels, c.numbers}) {
      SCOPED_TRACE(std::string("verify --frames ") + frames);
      const auto verified = clitest::RunMov2dpx({"verify", "-o", byLabels.string(), "--frames", frames, movie});
      EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
      EXPECT_EQ(m2dtest::Occurrences(
                    verified.out, std::to_string(c.written) + " frames checked in " + byLabels.string() + ", all hold"),
                1u)
          << verified.out;
    }
  }
}

// With --shown-frames a label is that of the frame's showing: the edit list shows stored frames
// 2, 3, 0, 3, 4 under 01:00:00:00 to 01:00:00:04.
TEST(FrameLabelsCommand, ShownFramesAreFoundByTheLabelsOfTheirShowing) {
  const fs::path dir = m2dtest::FreshDir("cli_frame_labels", "shown");
  const std::string movie = (dir / "edited.mov").string();
  ASSERT_NO_FATAL_FAILURE(clitest::WriteEditedMovie(movie));
  const fs::path out = dir / "out";
  const std::vector<std::string> options = {"--shown-frames", "--frames", "01:00:00:01-01:00:00:03"};
  std::vector<std::string> args = {"-q", "-o", out.string()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(movie);
  const auto converted = clitest::RunMov2dpx(args);
  ASSERT_EQ(converted.exitStatus, 0) << converted.err;
  EXPECT_EQ(clitest::SplitLines(converted.out), Names(out, "edited", 1, 3));
  std::vector<std::string> verify = {"verify", "-o", out.string()};
  verify.insert(verify.end(), options.begin(), options.end());
  verify.push_back(movie);
  const auto verified = clitest::RunMov2dpx(verify);
  EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
  EXPECT_EQ(m2dtest::Occurrences(verified.out, "3 frames checked in " + out.string() + ", all hold"), 1u) << verified.out;
}

TEST(FrameLabelsCommand, TimecodeNamesAreTheLabelsReadersShow) {
  const fs::path dir = m2dtest::FreshDir("cli_frame_labels", "names");
  ASSERT_NO_FATAL_FAILURE(MakeMovies(dir));
  for (const char* stem : {"tc25", "tc2997df", "tc50", "tc5994df"}) {
    SCOPED_TRACE(stem);
    const fs::path out = dir / stem;
    const auto converted = clitest::RunMov2dpx(
        {"-q", "-o", out.string(), "--name", "{stem}.{tc}.{frame}.dpx", (dir / (std::string(stem) + ".mov")).string()});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const std::vector<std::string> files = clitest::SplitLines(converted.out);
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
      // STEM.HHMMSSFF.NUMBER.dpx: the digits of the label without its separators.
      const std::string name = fs::path(file).filename().string();
      std::string digits = ProbedLabel(file);
      digits.erase(std::remove_if(digits.begin(), digits.end(), [](char ch) { return ch == ':' || ch == ';'; }),
                   digits.end());
      ASSERT_EQ(digits.size(), 8u) << file;
      EXPECT_EQ(name.substr(std::string(stem).size() + 1, 8), digits) << file;
    }
    // verify finds the files by the same names.
    const auto verified = clitest::RunMov2dpx({"verify", "-o", out.string(), "--name", "{stem}.{tc}.{frame}.dpx",
                                               (dir / (std::string(stem) + ".mov")).string()});
    EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
  }
}

TEST(FrameLabelsCommand, ALabelThatNamesNoFrameFailsWithTheReason) {
  const fs::path dir = m2dtest::FreshDir("cli_frame_labels", "refused");
  ASSERT_NO_FATAL_FAILURE(MakeMovies(dir));
  const struct {
    const char* condition;
    const char* movie;
    const char* frames;
    std::string says;
  } cases[] = {
      {"a first label past the last frame", "tc50", "01:00:02:00-",
       "--frames: 01:00:02:00 is no frame of the movie (its timecode runs from 01:00:00:00 to 01:00:01:49)"},
      {"before the first frame", "tc25", "00:59:59:00-00:59:59:22",
       "--frames: 00:59:59:00 is no frame of the movie (its timecode runs from 00:59:59:20 to 01:00:00:24)"},
      {"a frame the rate does not count", "tc50", "01:00:00:55-01:00:01:00",
       "--frames: 01:00:00:55 has frame 55, the rate counts 0 to 49"},
      {"a dropped label", "tc2997df", "00:01:00;00-", "--frames: 00:01:00;00 does not exist in drop-frame timecode"},
      {"a movie without timecode", "notc", "01:00:00:00-", "--frames by timecode: the movie has no timecode track"},
      {"a frame number before the label", "tc50", "5-01:00:00:02", "--frames: 01:00:00:02 is shown before frame 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    const std::string movie = (dir / (std::string(c.movie) + ".mov")).string();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const auto converted = clitest::RunMov2dpx({"-o", out.string(), "--frames", c.frames, movie});
    EXPECT_EQ(converted.exitStatus, 1) << converted.err;
    EXPECT_EQ(m2dtest::Occurrences(converted.err, movie + ": failed: " + c.says + "\n"), 1u) << converted.err;
    EXPECT_TRUE(fs::is_empty(out)) << "a file was written";
    const auto verified = clitest::RunMov2dpx({"verify", "-o", out.string(), "--frames", c.frames, movie});
    EXPECT_EQ(verified.exitStatus, 1) << verified.err;
    EXPECT_EQ(m2dtest::Occurrences(verified.out + verified.err, c.says), 1u) << verified.out << verified.err;
  }
}
