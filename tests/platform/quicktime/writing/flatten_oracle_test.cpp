// Flattened movies held against ffprobe and ffmpeg: movies built by our writer (10-bit RGB video
// with a timecode track) and movies read from ffmpeg's files keep their packets, frames and
// timecode, with the movie atom before the media data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/quicktime/writing/writer_oracle.h"
#include "tests/support/movie_builder.h"

namespace {

// "size,md5" of each buffer, computed by md5sum, independently of ffmpeg.
std::vector<std::string> ExpectedHashes(const std::vector<wtest::Bytes>& samples, const std::string& dir) {
  std::string files;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::string p = dir + "/sample" + std::to_string(i);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before md5sum reads it.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples[i].data()), static_cast<std::streamsize>(samples[i].size()));
    files += " " + m2dtest::ShellQuoted(p);
  }
  std::vector<std::string> out;
  // A single md5sum run prints one line for each file in argument order, so line i belongs to
  // sample i.
  const auto lines = wtest::Lines(m2dtest::RunCommand("md5sum" + files).out);
  // The first 32 characters of a line are the digest in hex. If md5sum prints too few lines, the
  // result is shorter than the sample list and the comparison in the test fails.
  for (std::size_t i = 0; i < lines.size() && i < samples.size(); ++i)
    out.push_back(std::to_string(samples[i].size()) + "," + lines[i].substr(0, 32));
  return out;
}

// Drops the spaces, so that "64, abc" and "64,abc" compare equal.
std::vector<std::string> Normalised(const std::vector<std::string>& hashes) {
  std::vector<std::string> out;
  for (std::string h : hashes) {
    std::string s;
    for (char c : h)
      if (c != ' ') s.push_back(c);
    out.push_back(s);
  }
  return out;
}

// The start time is given twice, as numbers for the builder and as the text expected back. Both
// must name the same frame, and drop-frame text has a semicolon before the frames.
struct BuiltCase {
  const char* name;
  qt::TimeCodeDef def;
  qt::TimeScale videoScale;
  qt::TimeValue frameDuration;
  int hours, minutes, seconds, frames;
  const char* timecode;  // as ffprobe prints it
};

class BuiltMovieFlatten : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltMovieFlatten, FfprobeSeesOurPacketsAndTimecodeMovieAtomFirst) {
  const BuiltCase& c = GetParam();
  const std::string dir = wtest::ScratchDir(std::string("built_") + c.name);
  m2dtest::MovieBuilder b;
  m2dtest::VideoShape v;
  v.codec = qt::FOUR_CHAR_CODE("r10k");
  v.width = 16;
  v.height = 8;
  v.timeScale = c.videoScale;
  v.durations.assign(12, c.frameDuration);
  // The reference is still used after addTimecode has added another track, so the builder must
  // keep its earlier tracks in place.
  const m2dtest::BuiltTrack& video = b.addVideo(v);
  m2dtest::TimecodeShape tc;
  tc.def = c.def;
  const bool df = (c.def.flags & qt::tcDropFrame) != 0;
  // Turns the clock time into a frame count. 01:00:00:00 at 24 is 3600 x 24 = 86400; 00:10:00;02
  // in drop-frame is 18002 less the 18 numbers skipped in nine of the ten minutes, 17984.
  tc.startFrame = m2dtest::frameNumberOf(c.hours, c.minutes, c.seconds, c.frames, c.def.numFrames, df);
  b.addTimecode(tc);
  const std::string path = dir + "/built.mov";
  ASSERT_EQ(b.write(path), qt::noErr) << b.firstError() << " " << qt::GetMoviesErrorText();

  EXPECT_EQ(m2dtest::TopLevelTypes(path), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
  // The video track was added first, so it is stream 0.
  EXPECT_EQ(Normalised(wtest::PacketHashes(path, 0)), ExpectedHashes(video.samples, dir));
  EXPECT_EQ(m2dtest::ProbeVideoTimecode(path), c.timecode);
  EXPECT_EQ(wtest::DecodeComplaints(path), "");
  // ffprobe reports the timecode track as a data stream.
  EXPECT_EQ(wtest::ProbeCodecTypes(path), (std::vector<std::string>{"video", "data"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, BuiltMovieFlatten,
    ::testing::Values(BuiltCase{"24", {qt::tc24HourMax, 2400, 100, 24, 0}, 2400, 100, 1, 0, 0, 0, "01:00:00:00"},
                      BuiltCase{"2997df",
                                {qt::tc24HourMax | qt::tcDropFrame, 30000, 1001, 30, 0},
                                30000,
                                1001,
                                0,
                                10,
                                0,
                                2,
                                "00:10:00;02"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every ffmpeg fixture, read and flattened by us, decodes to the same frames with the same
// timecode; every stream's packets survive unchanged.
class FixtureFlatten : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureFlatten, SameFramesPacketsAndTimecode) {
  const std::string name = GetParam();
  const std::string source = wtest::Fixture(name + ".mov");
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  const std::string dir = wtest::ScratchDir("fixture_" + name);
  qt::OSErr status = qt::noErr;
  qt::OwnedMovie movie = wtest::OpenMovie(source, &status);
  ASSERT_TRUE(movie) << status << " " << qt::GetMoviesErrorText();
  const std::string flat = dir + "/flat.mov";
  ASSERT_EQ(wtest::Flatten(movie.get(), flat), qt::noErr) << qt::GetMoviesErrorText();

  EXPECT_EQ(m2dtest::TopLevelTypes(flat), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
  // Both files are decoded in the same run, so the expected frames come from the fixture itself
  // and no stored hashes need updating.
  EXPECT_EQ(wtest::DecodedFrameHashes(flat), wtest::DecodedFrameHashes(source));
  EXPECT_EQ(m2dtest::ProbeVideoTimecode(flat), m2dtest::ProbeVideoTimecode(source));
  const auto types = wtest::ProbeCodecTypes(source);
  EXPECT_EQ(wtest::ProbeCodecTypes(flat), types);
  for (std::size_t i = 0; i < types.size(); ++i) {
    // Only picture and sound packets are compared here; the timecode has been compared by its
    // printed value above.
    if (types[i] != "video" && types[i] != "audio") continue;
    const auto want = wtest::PacketHashes(source, static_cast<int>(i));
    // Without this check, two empty lists would compare equal and a stream that yielded no packets
    // would pass.
    EXPECT_FALSE(want.empty()) << "stream " << i;
    EXPECT_EQ(wtest::PacketHashes(flat, static_cast<int>(i)), want) << "stream " << i << " (" << types[i] << ")";
  }
  // Compared with the source's messages rather than with an empty string, because a fixture may
  // draw complaints of its own.
  EXPECT_EQ(wtest::DecodeComplaints(flat), wtest::DecodeComplaints(source));
}

std::vector<std::string> FixtureNames() {
  // Each name is both a fixture's file name without .mov and the name of its test, so it must be
  // unique and made of letters, digits and underscores only.
  return {"r10k_24_tc",        "r10k_24_notc",    "r10k_12",    "r10k_15",        "r10k_30",
          "r10k_50",           "r10k_60",         "r10k_23976", "r210_25_tc",     "v210_2997df_tc",
          "v210_2997df_10min", "r10k_2997ndf_tc", "prores_25",  "mjpeg_23976",    "r10k_5994df_tc",
          "audio_first",       "faststart",       "interlaced", "colr_gama_pasp", "closed_caption",
          "empty_edit",        "h264_bframes",    "h264_negcts"};
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureFlatten, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return info.param; });

}  // namespace

namespace {

// Sound and closed-caption tracks of our builder read by ffprobe as what they were built as.
TEST(BuiltMovieFlatten, SoundAndCaptionTracksAsBuilt) {
  const std::string dir = wtest::ScratchDir("built_sound_caption");
  m2dtest::MovieBuilder b;
  b.addVideo({});
  m2dtest::SoundShape sound;
  sound.durations.assign(6, 32);
  sound.sampleSize = 64;  // 32 frames of 16-bit stereo
  sound.channels = 2;
  const m2dtest::BuiltTrack& audio = b.addSound(sound);
  b.addClosedCaption({});
  const std::string path = dir + "/movie.mov";
  ASSERT_EQ(b.write(path), qt::noErr) << b.firstError();
  // The closed-caption track shows up as a subtitle stream, and the streams keep the order in
  // which the tracks were added.
  EXPECT_EQ(wtest::ProbeCodecTypes(path), (std::vector<std::string>{"video", "audio", "subtitle"}));
  // ffprobe prints the fields in its own order, not the one requested, so the sample rate comes
  // before the channel count in the expected text.
  EXPECT_EQ(m2dtest::TrimEnd(m2dtest::RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                                                 "stream=codec_name,channels,sample_rate,bits_per_sample -of csv=p=0 " +
                                                 m2dtest::ShellQuoted(path) + " 2>/dev/null")
                                 .out),
            "pcm_s16be,48000,2,16");
  // ffmpeg regroups raw sound into packets of its own; the bytes are the same.
  wtest::Bytes built;
  for (const auto& s : audio.samples) built.insert(built.end(), s.begin(), s.end());
  const std::string raw = dir + "/audio.raw";
  // The stream copy to raw s16be writes the sound bytes without a container or re-encoding, so the
  // file can be compared directly with the joined samples. -nostdin keeps ffmpeg from reading the
  // test's input, and -y lets it replace an earlier file.
  m2dtest::RunCommand("ffmpeg -nostdin -v error -y -i " + m2dtest::ShellQuoted(path) + " -map 0:a -c copy -f s16be " +
                      m2dtest::ShellQuoted(raw));
  EXPECT_EQ(m2dtest::ReadFileBytes(raw), built);
}

}  // namespace
