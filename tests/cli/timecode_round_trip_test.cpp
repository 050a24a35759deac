// Timecode as independent readers see it, end to end: ffmpeg's movies at the common rates, each
// starting just before a label that matters (a second, a dropped minute, labels 38 and 45 above 30
// a second), converted; ffprobe reads every file's timecode as the movie's label, and to-movie
// gives back the movie's start and drop-frame mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

namespace {

std::uint32_t WordOf(const std::string& dpx) {
  const auto bytes = m2dtest::ReadFileBytes(dpx);
  if (bytes.size() < 1924) return 0;
  return std::uint32_t{bytes[1920]} << 24 | std::uint32_t{bytes[1921]} << 16 | std::uint32_t{bytes[1922]} << 8 |
         bytes[1923];
}

}  // namespace

// ffmpeg's H.264 with B-frames, muxed plainly (an edit list skips the decoder's delay) and as
// fragments (no edit list: the first picture is shown two frames in): copied in stored order, each
// file carries the timecode of when its picture is shown, the same in both, the first the start.
TEST(TimecodeRoundTrip, BFramesCopiedCarryTheLabelOfTheirShowingWhateverTheMux) {
  std::vector<std::vector<std::uint32_t>> words;
  for (const char* name : {"h264_bframes", "frag_h264_bframes"}) {
    SCOPED_TRACE(name);
    const std::string movie = std::string(MOV2DPX_FIXTURE_DIR) + "/" + name + ".mov";
    const std::string dir = m2dtest::FreshDir("cli_timecode_bframes", name).string();
    const clitest::RunResult converted =
        clitest::RunMov2dpx({"-q", "-o", dir, "--start-number", "timecode", "--digits", "7", movie});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const std::vector<std::string> files = clitest::SplitLines(converted.out);
    ASSERT_EQ(files.size(), 36u);
    // 01:00:00:00 at 24 frames a second is frame 86400.
    EXPECT_EQ(files.front(), dir + "/" + name + "_0086400.dpx");
    std::vector<std::uint32_t> w;
    for (const std::string& f : files) w.push_back(WordOf(f));
    EXPECT_EQ(w.front(), 0x01000000u);
    std::vector<std::uint32_t> sorted = w;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a label twice";
    EXPECT_EQ(sorted.back(), 0x01000111u);  // 01:00:01:11, the 36th label
    EXPECT_NE(w, sorted) << "stored order is not display order";
    words.push_back(w);

    const clitest::RunResult info = clitest::RunMov2dpx({"info", movie});
    EXPECT_NE(info.out.find("  timecode start: 01:00:00:00 (timecode track)"), std::string::npos) << info.out;
  }
  EXPECT_EQ(words[0], words[1]);
}

namespace {

// Each decoded frame's MD5, as ffmpeg decodes `input` into one pixel format.
std::vector<std::string> DecodedMd5s(const std::string& input) {
  const std::string text = m2dtest::RunCommand("ffmpeg -nostdin -v error " + input +
                                                " -map 0:v:0 -pix_fmt gbrp10le -f framemd5 - 2>/dev/null")
                               .out;
  std::vector<std::string> out;
  for (const std::string& line : clitest::SplitLines(text)) {
    if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
  }
  return out;
}

}  // namespace

// ffmpeg's stream-copy trims of B-frame movies start their edit inside a picture: 12/24000 s before
// its end at 23.976, half-way at 25. That sliver is no frame: --shown-frames writes the frames
// ffmpeg decodes, each label once, and with --decode the same pictures.
TEST(TimecodeRoundTrip, AStreamCopyTrimsSliverIsNoFrame) {
  for (const char* rate : {"24000/1001", "25"}) {
    SCOPED_TRACE(rate);
    const std::string dir =
        m2dtest::FreshDir("cli_timecode_trim", std::string(rate) == "25" ? "25" : "23976").string();
    const std::string source = dir + "/source.mov", trim = dir + "/trim.mov";
    ASSERT_EQ(m2dtest::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=") +
                                  rate + " -frames:v 48 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p -timecode 01:00:00:00 " +
                                  m2dtest::ShellQuoted(source) + " 2>&1")
                  .status,
              0);
    ASSERT_EQ(m2dtest::RunCommand("ffmpeg -nostdin -v error -y -ss 0.5 -i " + m2dtest::ShellQuoted(source) +
                                  " -c copy " + m2dtest::ShellQuoted(trim) + " 2>&1")
                  .status,
              0);
    const std::vector<std::string> ffmpegFrames = DecodedMd5s("-i " + m2dtest::ShellQuoted(trim));
    ASSERT_GT(ffmpegFrames.size(), 30u);

    std::filesystem::create_directory(dir + "/copied");
    const clitest::RunResult copied = clitest::RunMov2dpx({"-q", "--shown-frames", "-o", dir + "/copied", trim});
    ASSERT_EQ(copied.exitStatus, 0) << copied.err;
    const std::vector<std::string> files = clitest::SplitLines(copied.out);
    EXPECT_EQ(files.size(), ffmpegFrames.size());
    std::vector<std::uint32_t> words;
    for (const std::string& f : files) words.push_back(WordOf(f));
    std::sort(words.begin(), words.end());
    EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << "a label twice";
#ifdef MOV2DPX_WITH_DECODERS
    std::filesystem::create_directory(dir + "/decoded");
    const clitest::RunResult decoded =
        clitest::RunMov2dpx({"-q", "--shown-frames", "--decode", "-o", dir + "/decoded", trim});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(DecodedMd5s("-f image2 -start_number 0 -i " + m2dtest::ShellQuoted(dir + "/decoded/trim_%05d.dpx")),
              ffmpegFrames);
#endif
  }
}

// The creation time is the one byte range that differed from run to run: fixed by
// SOURCE_DATE_EPOCH or --creation-time, two runs give identical files.
TEST(CreationTime, FixedTimesMakeRerunsIdentical) {
  const std::string base = m2dtest::FreshDir("cli_creation_time", "runs").string();
  const std::string movie = std::string(MOV2DPX_FIXTURE_DIR) + "/r10k_24_tc.mov";
  const std::string dated = base + "/dated.mov";
  ASSERT_EQ(m2dtest::RunCommand("ffmpeg -nostdin -v error -y -i " + m2dtest::ShellQuoted(movie) +
                                " -c copy -metadata creation_time=2020-01-02T03:04:05Z " + m2dtest::ShellQuoted(dated) +
                                " 2>&1")
                .status,
            0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    const char* created;  // the header's creation time text
    const char* source;
  } cases[] = {
      {"epoch", {}, {{"SOURCE_DATE_EPOCH", "1709296200"}}, "2024:03:01:12:30:00UTC", "r10k_24_tc"},
      {"iso", {"--creation-time", "2024-03-01T13:30:00+01:00"}, {}, "2024:03:01:12:30:00UTC", "r10k_24_tc"},
      {"option over epoch", {"--creation-time=1999-12-31"}, {{"SOURCE_DATE_EPOCH", "0"}}, "1999:12:31:00:00:00UTC",
       "r10k_24_tc"},
      {"movie", {"--creation-time", "movie"}, {}, "2020:01:02:03:04:05UTC", "dated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = std::string(c.source) == "dated" ? dated : movie;
    std::vector<std::vector<std::uint8_t>> runs;
    for (int run = 0; run < 2; ++run) {
      const std::string dir = base + "/" + c.name + std::to_string(run);
      std::filesystem::create_directory(dir);
      std::vector<std::string> args = {"-q", "--frames", "0-1", "-o", dir};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back(input);
      clitest::RunOptions options;
      options.env = c.env;
      options.env.push_back({"TZ", run == 0 ? "America/New_York" : "Asia/Tokyo"});  // no local time in it
      const clitest::RunResult r = clitest::RunMov2dpx(args, options);
      ASSERT_EQ(r.exitStatus, 0) << r.err;
      const std::vector<std::string> files = clitest::SplitLines(r.out);
      ASSERT_EQ(files.size(), 2u);
      runs.push_back(m2dtest::ReadFileBytes(files[1]));
    }
    ASSERT_GT(runs[0].size(), 2048u);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(runs[0].data() + 136)), c.created);
  }
  // A value that is no time is a usage error, and so is a SOURCE_DATE_EPOCH that is no count.
  EXPECT_EQ(clitest::RunMov2dpx({"--creation-time", "yesterday", movie}).exitStatus, 2);
  clitest::RunOptions badEpoch;
  badEpoch.env = {{"SOURCE_DATE_EPOCH", "soon"}};
  EXPECT_EQ(clitest::RunMov2dpx({"-q", "--dry-run", movie}, badEpoch).exitStatus, 2);
}
