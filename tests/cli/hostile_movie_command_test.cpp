// Movies that are readable but wrong in ways a user meets through the command: video without
// frames, samples that are not the frames their description promises, and a fast-start file that
// kept a stale copy of its movie atom. Each must end in a failing exit with the reason, or in a
// write that a reader of the file then sees; never in exit 0 with nothing done.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using hostile::Bytes;

fs::path Scratch(const std::string& name) { return m2dtest::FreshDir("cli_hostile", name); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostileMovieCommand, VideoWithoutFramesFails) {
  const fs::path dir = Scratch("no_frames");
  const std::string noSamples = (dir / "no_samples.mov").string();
  hostile::HandMovie m;  // a video track with its description and empty tables
  m.samples = {};
  m.stts = {};
  m.stsc = {};
  m.withTimecode = false;
  ASSERT_TRUE(hostile::writeFile(noSamples, m.bytes()));
  const std::string soundOnly = (dir / "sound_only.mov").string();
  m2dtest::MovieBuilder b;
  b.addSound({});
  ASSERT_EQ(b.write(soundOnly), qt::noErr) << b.firstError();

  for (const auto& [path, reason] :
       {std::pair{noSamples, "the movie has no video frames"}, std::pair{soundOnly, "the movie has no video track"}}) {
    SCOPED_TRACE(path);
    const clitest::RunResult r = clitest::RunMov2dpx({path});
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, path + ": failed: " + reason + "\n")) << r.err;
  }
  // With another movie that converts, the run still fails for the one without frames.
  const clitest::RunResult r = clitest::RunMov2dpx({noSamples, std::string(MOV2DPX_FIXTURE_DIR) + "/r10k_12.mov"});
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_EQ(clitest::SplitLines(r.out).size(), 12u);
}

TEST(HostileMovieCommand, FramesShorterThanTheirDescriptionAreNotWritten) {
  const fs::path dir = Scratch("short_frames");
  // 65535 x 65535 r10k: every 64-byte sample is far short of a frame.
  const std::string huge = (dir / "huge.mov").string();
  {
    hostile::HandMovie m;
    Bytes d = m.imageDescription();
    hostile::put32At(d, 32, 0xFFFFFFFFu);
    m.videoDescription = d;
    ASSERT_TRUE(hostile::writeFile(huge, m.bytes()));
  }
  const clitest::RunResult info = clitest::RunMov2dpx({"info", huge});
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "  track 1: vide, codec r10k, 65535x65535, 3 samples")) << info.out;
  const clitest::RunResult r = clitest::RunMov2dpx({huge});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "Error: frame 0: its sample holds 64 bytes, a r10k 65535x65535 frame takes 17179344900!"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, huge + ": 0 of 3 frames written, incomplete")) << r.err;

  // 16 x 8 r10k (512 bytes a frame) with a 100-byte second frame.
  const std::string gap = (dir / "gap.mov").string();
  m2dtest::VideoShape shape;
  shape.durations.assign(3, 100);
  shape.samples = {m2dtest::sampleBytes(0, 0, 512), m2dtest::sampleBytes(0, 1, 100), m2dtest::sampleBytes(0, 2, 512)};
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  ASSERT_EQ(b.write(gap), qt::noErr) << b.firstError();
  const clitest::RunResult g = clitest::RunMov2dpx({gap});
  EXPECT_EQ(g.exitStatus, 1);
  EXPECT_EQ(clitest::SplitLines(g.out),
            (std::vector<std::string>{(dir / "gap_00000.dpx").string(), (dir / "gap_00002.dpx").string()}));
  EXPECT_FALSE(fs::exists(dir / "gap_00001.dpx"));
}

TEST(HostileMovieCommand, InPlaceTimecodeTakesInAFileWithAStaleMovieAtom) {
  const fs::path dir = Scratch("two_moov");
  const std::string path = (dir / "a.mov").string();
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 12 -c:v r10k "
      "-movflags +faststart '" +
      path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // A fast-start file that still carries a copy of its movie atom at the end.
  Bytes bytes = m2dtest::ReadFileBytes(path);
  const auto moovAt = hostile::findAtom(bytes, {"moov"});
  ASSERT_TRUE(moovAt.has_value());
  const Bytes moov(bytes.begin() + static_cast<long>(*moovAt),
                   bytes.begin() + static_cast<long>(*moovAt + hostile::get32At(bytes, *moovAt)));
  hostile::append(bytes, moov);
  ASSERT_TRUE(hostile::writeFile(path, bytes));
  ASSERT_EQ(m2dtest::TopLevelTypes(bytes), (std::vector<std::string>{"ftyp", "moov", "wide", "mdat", "moov"}));

  const clitest::RunResult r = clitest::RunMov2dpx({"add-timecode", path, "--start", "01:00:00:00", "--in-place"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, path + "\n");
  // The movie atom no longer fits where it was: it is appended, and no other one is left before it.
  const std::vector<std::string> top = m2dtest::TopLevelTypes(m2dtest::ReadFileBytes(path));
  EXPECT_EQ(std::count(top.begin(), top.end(), "moov"), 1) << testing::PrintToString(top);
  EXPECT_EQ(top.back(), "moov");
  EXPECT_EQ(m2dtest::ProbeVideoTimecode(path), "01:00:00:00");
  const clitest::RunResult info = clitest::RunMov2dpx({"info", path});
  EXPECT_TRUE(Contains(info.out, "  timecode start: 01:00:00:00 (timecode track)\n")) << info.out;
}

// A sample that lies past the end of its file (a recording cut off): one line for the frame, with
// the movie, the frame and the engine's reason; the other frames are written; verify says the same.
TEST(HostileMovieCommand, ASampleOutsideItsFileIsToldOnceWithTheReason) {
  const fs::path dir = Scratch("sample_outside");
  hostile::HandMovie m;
  m.withTimecode = false;
  m.moovFirst = true;  // the samples last, so that cutting the file cuts the last one
  m.samples = {Bytes(512, 0x11), Bytes(512, 0x22), Bytes(512, 0x33)};
  Bytes bytes = m.bytes();
  bytes.resize(bytes.size() - 100);
  const std::string movie = (dir / "cut.mov").string();
  ASSERT_TRUE(hostile::writeFile(movie, bytes));
  const std::string reason = "sample lies outside its data file (bytes " + std::to_string(bytes.size() + 100 - 512) +
                             "+512 of a file of " + std::to_string(bytes.size()) + ")";

  const clitest::RunResult r = clitest::RunMov2dpx({"-q", "-o", dir.string(), movie});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(clitest::SplitLines(r.out).size(), 2u) << r.out;
  EXPECT_TRUE(Contains(r.err, "Error: " + movie + ": frame 2: " + reason + "!\n")) << r.err;
  EXPECT_FALSE(Contains(r.err, "returned error")) << r.err;
  EXPECT_FALSE(Contains(r.err, "could not get frame data")) << r.err;

  const clitest::RunResult v = clitest::RunMov2dpx({"verify", movie, dir.string()});
  EXPECT_EQ(v.exitStatus, 1);
  EXPECT_TRUE(Contains(v.out, "frame not in movie: " + (dir / "cut_00002.dpx").string() +
                                  " (frame 2): the movie cannot give the frame's sample: " + reason + "\n"))
      << v.out;
}

}  // namespace
