// mov2dpx add-timecode, run as people run it: a timecode track from 00:00:00:00 (or --start) at the
// video's rate, written flattened, saved or in place, as ffprobe and ffmpeg then read the movie; the
// errors for what cannot be given a timecode track.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// These are the shared originals, so a test that changes a movie has to work on a copy.
std::string Fixture(const std::string& name) { return std::string(MOV2DPX_FIXTURE_DIR) + "/" + name + ".mov"; }

std::string Scratch(const std::string& name) { return m2dtest::FreshDir("cli_add_timecode", name).string(); }

// Only standard output is kept. The exit status is dropped, so a command that fails without
// printing gives an empty string, and callers must check for that where it matters.
std::string Shell(const std::string& command) {
  std::string out = m2dtest::RunCommand(command).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string FfprobeTimecode(const std::string& path) { return m2dtest::ProbeVideoTimecode(path); }

// Size and MD5 of every video packet, as ffmpeg copies them out.
std::string VideoPackets(const std::string& path) {
  // Only the first video stream is read, and it is copied, not decoded, so equal text means the
  // same compressed packets in the same order. Fields 5 and 6 of a framemd5 line are size and
  // hash; the timestamps before them are left out of the comparison. The grep drops the header
  // lines, which start with '#'.
  return Shell("ffmpeg -nostdin -v error -i '" + path +
               "' -map 0:v:0 -c copy -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F, '{print $5 $6}'");
}

TEST(AddTimecodeCommand, WritesTheMovieAsAsked) {
  const std::string dir = Scratch("writes");
  struct Case {
    const char* label;
    const char* fixture;
    std::vector<std::string> options;  // with OUT for the output path
    const char* timecode;
  } const cases[] = {
      {"flatten", "r10k_24_notc", {"--flatten", "OUT"}, "00:00:00:00"},
      {"flatten 29.97", "interlaced", {"--flatten", "OUT"}, "00:00:00:00"},
      {"flatten from a start", "prores_25", {"--start", "01:00:00:00", "--flatten", "OUT"}, "01:00:00:00"},
      {"save", "mjpeg_23976", {"--save", "OUT"}, "00:00:00:00"},
      {"in place", "r10k_60", {"--in-place"}, "00:00:00:00"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = dir + "/source" + std::to_string(index) + ".mov";
    // The in-place case rewrites its source, so each case gets a copy of the fixture.
    fs::copy_file(Fixture(c.fixture), source);
    // The index moves on only here, after the source is named, so both files of a case share a
    // number: source0.mov goes with out0.mov.
    const std::string out = dir + "/out" + std::to_string(index++) + ".mov";
    std::vector<std::string> args = {"add-timecode", source};
    for (const std::string& o : c.options) args.push_back(o == "OUT" ? out : o);
    const clitest::RunResult r = clitest::RunMov2dpx(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The mode is read from the first option alone, so a row that saves or works in place must put
    // that option first. The row that begins with --start is flattened and needs no special
    // treatment.
    const bool inPlace = c.options.front() == "--in-place";
    const std::string written = inPlace ? source : out;
    EXPECT_EQ(r.out, written + "\n");
    EXPECT_EQ(FfprobeTimecode(written), c.timecode);
    // A saved description reaches its samples through a data reference, which ffmpeg does not follow;
    // mov2dpx info below reads it.
    if (c.options.front() != "--save") {
      // The fixture is the reference, not the source, because the in-place case has already
      // changed its source by now.
      EXPECT_EQ(VideoPackets(written), VideoPackets(Fixture(c.fixture)));
      // Two failed ffmpeg runs would both give empty text and compare equal; this check rules that
      // out.
      EXPECT_FALSE(VideoPackets(written).empty());
    }
    if (!inPlace) {
      // An empty timecode here means that ffprobe still finds none in the source.
      EXPECT_EQ(FfprobeTimecode(source), "") << "the source is left as it was";
    }
    const clitest::RunResult info = clitest::RunMov2dpx({"info", written});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("  timecode start: ") + c.timecode + " (timecode track)"), std::string::npos)
        << info.out;
  }
}

// A label with ';' counts drop-frame at 29.97 and 59.94: ffprobe reads it so, and so do info and
// the DPX headers of a conversion; a label that drop-frame counting skips cannot start a track.
TEST(AddTimecodeCommand, DropFrameLabels) {
  const std::string dir = Scratch("drop_frame");
  const std::string ntsc60 = dir + "/5994.mov";
  m2dtest::VideoShape shape;
  shape.timeScale = 60000;
  shape.durations.assign(12, 1001);
  m2dtest::MovieBuilder builder;
  builder.addVideo(shape);
  ASSERT_EQ(builder.write(ntsc60), qt::noErr) << builder.firstError();
  const struct {
    const char* label;
    std::string movie;
    std::string start;
    std::uint32_t firstDpxTimecode;
  } cases[] = {
      {"29.97", Fixture("interlaced"), "01:00:00;00", 0x01000040},  // the drop-frame flag, 0x40
      {"59.94", ntsc60, "00:10:00;00", 0x00100040},
      {"29.97 with '.'", Fixture("interlaced"), "00:00:59.28", 0x00005968},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = dir + "/out" + std::to_string(index++) + ".mov";
    const clitest::RunResult r = clitest::RunMov2dpx({"add-timecode", c.movie, "--start", c.start, "--flatten", out});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::string shown = c.start;
    shown[8] = ';';
    EXPECT_EQ(FfprobeTimecode(out), shown);
    const clitest::RunResult info = clitest::RunMov2dpx({"info", out});
    EXPECT_NE(info.out.find("  timecode start: " + shown + " (timecode track)"), std::string::npos) << info.out;
    const clitest::RunResult converted = clitest::RunMov2dpx({"-q", "--frames", "0-0", out});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const auto dpx = m2dtest::ReadFileBytes(clitest::SplitLines(converted.out).at(0));
    ASSERT_GE(dpx.size(), 1924u);
    EXPECT_EQ((std::uint32_t{dpx[1920]} << 24) | (std::uint32_t{dpx[1921]} << 16) | (std::uint32_t{dpx[1922]} << 8) |
                  dpx[1923],
              c.firstDpxTimecode);
  }
  // 00:01:00;01 is no label of drop-frame counting, which goes from 00:00:59;29 to 00:01:00;02.
  const clitest::RunResult dropped = clitest::RunMov2dpx(
      {"add-timecode", Fixture("interlaced"), "--start", "00:01:00;01", "--flatten", dir + "/x.mov"});
  EXPECT_EQ(dropped.exitStatus, 1);
  EXPECT_NE(dropped.err.find("a drop-frame start needs"), std::string::npos) << dropped.err;
  EXPECT_FALSE(fs::exists(dir + "/x.mov"));
}

TEST(AddTimecodeCommand, ClearErrors) {
  const std::string dir = Scratch("errors");
  const std::string missing = dir + "/missing.mov";
  const std::string text = dir + "/notes.mov";
  std::ofstream(text) << "This is a text file, not a movie.\n";
  const std::string soundOnly = dir + "/sound_only.mov";
  m2dtest::MovieBuilder builder;
  builder.addSound({});
  ASSERT_EQ(builder.write(soundOnly), qt::noErr) << builder.firstError();
  const std::string out = dir + "/out.mov";

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of standard error
  } const cases[] = {
      {{"add-timecode", missing, "--flatten", out}, 1, "mov2dpx: " + missing + ": No such file or directory\n"},
      {{"add-timecode", text, "--flatten", out}, 1, "mov2dpx: " + text + ": not a movie it can read: " + text + ": file: no movie atom in the file"},
      {{"add-timecode", soundOnly, "--flatten", out},
       1,
       "mov2dpx: " + soundOnly + ": the movie has no video track to give a timecode track\n"},
      {{"add-timecode", Fixture("r10k_24_tc"), "--flatten", out},
       1,
       "mov2dpx: " + Fixture("r10k_24_tc") + ": the movie already has a timecode track\n"},
      {{"add-timecode", Fixture("r10k_24_notc")},
       2,
       "mov2dpx add-timecode: say where the movie goes: --flatten OUT, --save OUT or --in-place\n"},
      {{"add-timecode", Fixture("r10k_24_notc"), "--save", out, "--in-place"},
       2,
       "mov2dpx add-timecode: give only one of --flatten, --save and --in-place\n"},
      {{"add-timecode", Fixture("r10k_24_notc"), "--start", "01:00:00-00", "--flatten", out},
       2,
       "mov2dpx add-timecode: --start wants a label HH:MM:SS:FF"},
      {{"add-timecode", Fixture("r10k_24_notc"), "--start", "01:00:00;00", "--flatten", out},
       1,
       "mov2dpx: " + Fixture("r10k_24_notc") +
           ": could not add a timecode track: a drop-frame start needs video at 29.97 or 59.94"},
      {{"add-timecode", Fixture("r10k_24_notc"), "--start", "00:00:00:24", "--flatten", out},
       1,
       "mov2dpx: " + Fixture("r10k_24_notc") + ": could not add a timecode track: the start is not a label at the video's frame rate"},
      {{"add-timecode", "--flatten"}, 2, "mov2dpx add-timecode: --flatten needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const clitest::RunResult r = clitest::RunMov2dpx(c.args);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  const clitest::RunResult help = clitest::RunMov2dpx({"add-timecode", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: mov2dpx add-timecode MOVIE [--start HH:MM:SS:FF|HH:MM:SS;FF]", 0), 0u) << help.out;
}

// A disk that fills while the movie atom is appended (a file size limit stands in for it): the
// command fails, and the movie is byte for byte what it was, with no part of the atom after it.
TEST(AddTimecodeCommand, AFailedInPlaceUpdateLeavesTheMovieAsItWas) {
  const fs::path dir = m2dtest::FreshDir("cli_add_timecode", "in_place_full");
  const std::string movie = (dir / "a.mov").string();
  // The movie atom first, and last.
  for (const char* layout : {"-movflags +faststart", ""}) {
    SCOPED_TRACE(layout);
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 6 -c:v r10k " +
                             std::string(layout) + " '" + movie + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::vector<std::uint8_t> before = m2dtest::ReadFileBytes(movie);
    // Writes may reach the next KiB past the end, no further: the new movie atom is longer than that.
    const std::size_t limitKiB = (before.size() + 1023) / 1024;
    const std::string run = "trap '' XFSZ; ulimit -f " + std::to_string(limitKiB) + "; " +
                            m2dtest::ShellQuoted(clitest::Mov2dpxPath()) + " add-timecode " +
                            m2dtest::ShellQuoted(movie) + " --start 01:00:00:00 --in-place 2>&1; echo exit $?";
    const m2dtest::CommandResult r = m2dtest::RunCommand("bash -c " + m2dtest::ShellQuoted(run));
    EXPECT_NE(r.out.find("exit 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(movie), std::string::npos) << r.out;
    EXPECT_TRUE(m2dtest::ReadFileBytes(movie) == before) << "the movie changed: " << r.out;
  }
}

}  // namespace
