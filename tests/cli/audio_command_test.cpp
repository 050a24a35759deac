// --audio on the command line and the sound tracks in info: the option's values, the WAV files
// beside the frames, info's lines and JSON for each sound track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace {

using clitest::RunMov2dpx;
namespace fs = std::filesystem;

std::string Sound(const std::string& name) { return moviefacts::FixturePath("sound/" + name + ".mov"); }

TEST(AudioOption, TakesWavMonoOrNone) {
  const auto bad = RunMov2dpx({"--audio", "aac", Sound("sowt")});
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_NE(bad.err.find("--audio takes wav, mono or none, not 'aac'"), std::string::npos) << bad.err;
  const fs::path dir = m2dtest::FreshDir("cli", "audio_option");
  const auto wav = RunMov2dpx({"-q", "--audio=wav", "-o", dir.string(), Sound("sowt")});
  ASSERT_EQ(wav.exitStatus, 0) << wav.err;
  EXPECT_TRUE(fs::exists(dir / "sowt_A1.wav"));
  // The WAV's path is printed after the frames' as it lands.
  EXPECT_NE(wav.out.find("sowt_00023.dpx\n" + (dir / "sowt_A1.wav").string() + "\n"), std::string::npos) << wav.out;
  const auto none = RunMov2dpx({"--audio", "none", "-o", dir.string(), Sound("six")});
  ASSERT_EQ(none.exitStatus, 0) << none.err;
  EXPECT_NE(none.err.find("six.mov: 1 sound track not written (--audio wav)"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(dir / "six_A1.wav"));
}

TEST(AudioInfo, EachSoundTrackAndWhatAudioWouldWrite) {
  const auto text = RunMov2dpx({"info", Sound("in24le")});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_NE(text.out.find("  sound A1 (track ID 2): in24, 48000 Hz, 2 channels (L R, stereo), 24-bit signed "
                          "integer, little-endian, "),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("    --audio wav: in24le_A1.wav; --audio mono: in24le_A1_C1.wav to in24le_A1_C2.wav\n"),
            std::string::npos)
      << text.out;
  const auto json = RunMov2dpx({"info", "--json", Sound("six")});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  ASSERT_EQ(j["sound"].size(), 1u);
  const auto& s = j["sound"][0];
  EXPECT_EQ(s["codec"], "in24");
  EXPECT_EQ(s["sample_rate"], 48000.0);
  EXPECT_EQ(s["channels"], 6);
  EXPECT_EQ(s["channel_names"], nlohmann::json::array({"L", "R", "C", "LFE", "Ls", "Rs"}));
  EXPECT_EQ(s["channel_mask"], 0x3F);
  EXPECT_EQ(s["bits"], 24);
  EXPECT_EQ(s["wav"], "six_A1.wav");
  EXPECT_TRUE(s["problem"].is_null());
}

}  // namespace

namespace {

std::string Decoded(const fs::path& path) {
  const auto r = m2dtest::RunCommand("ffmpeg -nostdin -v error -i " + m2dtest::ShellQuoted(path.string()) +
                                     " -map 0:a:0 -f f64le -");
  EXPECT_EQ(r.status, 0) << path;
  return r.out;
}

std::string Probe(const fs::path& path, const std::string& entries) {
  const auto r = m2dtest::RunCommand("ffprobe -v error -select_streams a:0 -show_entries " + entries +
                                     " -of default=nw=1:nk=1 " + m2dtest::ShellQuoted(path.string()));
  EXPECT_EQ(r.status, 0) << path;
  return m2dtest::TrimEnd(r.out);
}

// The first sample of a decoded mono sound louder than half scale.
long FirstClick(const std::string& f64) {
  for (std::size_t i = 0; i + 8 <= f64.size(); i += 8) {
    double v = 0;
    std::memcpy(&v, f64.data() + i, 8);
    if (v > 0.5 || v < -0.5) return static_cast<long>(i / 8);
  }
  return -1;
}

TEST(AudioToMovie, TheWavBecomesASoundTrackPlacedByItsTimeReference) {
  const fs::path dir = m2dtest::FreshDir("cli", "audio_to_movie");
  for (const char* d : {"in24", "late", "whole"}) fs::create_directories(dir / d);
  ASSERT_EQ(RunMov2dpx({"-q", "--audio", "wav", "-o", (dir / "in24").string(), Sound("in24le")}).exitStatus, 0);
  const fs::path wav = dir / "in24" / "in24le_A1.wav";
  const fs::path movie = dir / "in24.mov";
  const auto made = RunMov2dpx({"to-movie", (dir / "in24").string(), "-o", movie.string(), "--audio", wav.string()});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_EQ(Probe(movie, "stream=codec_tag_string"), "in24");
  EXPECT_EQ(Probe(movie, "stream=channel_layout"), "stereo");
  EXPECT_EQ(Probe(movie, "stream=start_time"), "0.000000");
  EXPECT_EQ(Decoded(movie), Decoded(wav));

  // The WAV of the 48 frames of "late" (its click on frame 12), beside the sequence from frame 12
  // on: it starts half a second earlier and is cut there.
  ASSERT_EQ(RunMov2dpx({"-q", "--audio", "wav", "-o", (dir / "late").string(), Sound("late")}).exitStatus, 0);
  for (int k = 0; k < 12; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "late_%05d.dpx", k);
    fs::remove(dir / "late" / name);
  }
  const fs::path cut = dir / "cut.mov";
  ASSERT_EQ(RunMov2dpx({"to-movie", (dir / "late").string(), "-o", cut.string(), "--audio",
                        (dir / "late" / "late_A1.wav").string()})
                .exitStatus,
            0);
  EXPECT_EQ(Probe(cut, "stream=start_time"), "0.000000");
  EXPECT_EQ(FirstClick(Decoded(cut)), 0);

  // A sequence given a start half a second before the WAV's: the sound waits for it.
  ASSERT_EQ(RunMov2dpx({"-q", "--audio", "wav", "-o", (dir / "whole").string(), Sound("late")}).exitStatus, 0);
  const fs::path later = dir / "later.mov";
  ASSERT_EQ(RunMov2dpx({"to-movie", (dir / "whole").string(), "-o", later.string(), "--timecode", "00:59:59:12",
                        "--audio", (dir / "whole" / "late_A1.wav").string()})
                .exitStatus,
            0);
  EXPECT_EQ(Probe(later, "stream=start_time"), "0.500000");
  EXPECT_EQ(Decoded(later), Decoded(dir / "whole" / "late_A1.wav"));
}

TEST(AudioToMovie, AFileThatIsNoWavIsRefusedByName) {
  const fs::path dir = m2dtest::FreshDir("cli", "audio_to_movie_bad");
  fs::create_directories(dir / "seq");
  ASSERT_EQ(RunMov2dpx({"-q", "-o", (dir / "seq").string(), Sound("sowt")}).exitStatus, 0);
  const fs::path notWav = dir / "seq" / "sowt_00000.dpx";
  const auto r = RunMov2dpx({"to-movie", (dir / "seq").string(), "-o", (dir / "out.mov").string(), "--audio",
                             notWav.string()});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find(notWav.string() + ": not a WAV file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.mov"));
}

}  // namespace

namespace {

// 24-bit little-endian samples of a decoded input.
std::vector<std::int32_t> Samples24(const std::string& input) {
  const auto r = m2dtest::RunCommand("ffmpeg -nostdin -v error -i " + m2dtest::ShellQuoted(input) +
                                     " -map 0:a:0 -c:a pcm_s24le -f s24le -");
  EXPECT_EQ(r.status, 0) << input;
  std::vector<std::int32_t> v;
  for (std::size_t i = 0; i + 3 <= r.out.size(); i += 3) {
    const auto u = static_cast<std::uint32_t>(static_cast<unsigned char>(r.out[i])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(r.out[i + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(r.out[i + 2])) << 16;
    v.push_back(static_cast<std::int32_t>(u << 8) >> 8);
  }
  return v;
}

#ifdef MOV2DPX_WITH_DECODERS
struct CompressedCase {
  const char* fixture;
  int steps;  // the largest difference from ffmpeg's decode, in 24-bit steps
  friend void PrintTo(const CompressedCase& c, std::ostream* os) { *os << c.fixture; }
};

class AudioDecoded : public ::testing::TestWithParam<CompressedCase> {};

TEST_P(AudioDecoded, DecodedAsFfmpegDecodesTheMoviesSound) {
  const CompressedCase& c = GetParam();
  const fs::path dir = m2dtest::FreshDir("cli", std::string("audio_") + c.fixture);
  const auto r = RunMov2dpx({"-q", "--audio", "wav", "-o", dir.string(), Sound(c.fixture)});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const fs::path wav = dir / (std::string(c.fixture) + "_A1.wav");
  EXPECT_EQ(Probe(wav, "stream=codec_name"), "pcm_s24le");
  EXPECT_EQ(Probe(wav, "format_tags=time_reference"), "172800000");
  const std::vector<std::int32_t> file = Samples24(wav.string());
  const std::vector<std::int32_t> movie = Samples24(Sound(c.fixture));
  // The 24 frames' second of stereo. ffmpeg's decode, its priming cut by the edit list, ends with
  // the last packet, up to a tick of movie time (48 frames) past the edit's end, where the WAV
  // holds the silence the edit list gives; a lossless track's edit ends with its last packet.
  ASSERT_EQ(file.size(), 96000u);
  ASSERT_GT(movie.size(), 90000u);
  const std::size_t compared = std::min(file.size(), movie.size()) - (c.steps == 0 ? 0 : 2 * 48);
  std::size_t far = 0;
  for (std::size_t i = 0; i < compared; ++i) far += std::abs(file[i] - movie[i]) > c.steps;
  EXPECT_EQ(far, 0u);
  if (c.steps == 0) {
    EXPECT_EQ(movie.size(), file.size());
  }
  // A sound that ends before the pictures do is followed by silence.
  EXPECT_TRUE(std::all_of(file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), movie.size())), file.end(),
                          [](std::int32_t s) { return s == 0; }));
}

INSTANTIATE_TEST_SUITE_P(EachCodec, AudioDecoded,
                         ::testing::Values(CompressedCase{"aac", 1}, CompressedCase{"alac", 0},
                                           CompressedCase{"ac3", 1}, CompressedCase{"eac3", 1},
                                           CompressedCase{"mp3", 1}, CompressedCase{"mp3mp4a", 1}),
                         [](const auto& info) { return std::string(info.param.fixture); });

// verify --audio decodes the movie's compressed sound again as the conversion did: a lossless
// codec's samples are held exactly, a lossy one's within one 24-bit step (its decoder computes in
// floating point and may round otherwise in another build), and a sample beyond that is found.
TEST(AudioVerify, CompressedSoundIsDecodedAgainAndHeldToItsCodecsTolerance) {
  const struct {
    const char* fixture;
    int byte;           // of the sample of frame 24000, channel 2, whose bits are flipped
    unsigned char bits;
    bool found;
  } cases[] = {
      {"aac", 2, 0x40, true},   // 2^22 steps
      {"aac", 0, 0x01, false},  // one step: the rounding a lossy decode may differ by
      {"alac", 0, 0x01, true},  // lossless: one step is a changed sample
      {"ac3", 2, 0x40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.found ? " changed" : " within a step"));
    const fs::path dir = m2dtest::FreshDir("cli", std::string("audio_verify_") + c.fixture);
    ASSERT_EQ(RunMov2dpx({"-q", "--audio", "wav", "-o", dir.string(), Sound(c.fixture)}).exitStatus, 0);
    const auto untouched = RunMov2dpx({"verify", "--audio", "wav", "-o", dir.string(), Sound(c.fixture)});
    EXPECT_EQ(untouched.exitStatus, 0) << untouched.out << untouched.err;

    // The data chunk is the file's end: a second of 24-bit stereo.
    const fs::path wav = dir / (std::string(c.fixture) + "_A1.wav");
    const std::uintmax_t at = fs::file_size(wav) - 48000 * 6 + 24000 * 6 + 3 + static_cast<std::uintmax_t>(c.byte);
    {
      std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(static_cast<std::streamoff>(at));
      const char b = static_cast<char>(f.get() ^ c.bits);
      f.seekp(static_cast<std::streamoff>(at));
      f.put(b);
    }
    const auto changed = RunMov2dpx({"verify", "--audio", "wav", "-o", dir.string(), Sound(c.fixture)});
    const std::string fault =
        "changed payload: " + wav.string() + ": sound frame 24000 (channel 2) is not the movie's\n";
    if (c.found) {
      EXPECT_EQ(changed.exitStatus, 1);
      EXPECT_NE(changed.out.find(fault), std::string::npos) << changed.out << changed.err;
    } else {
      EXPECT_EQ(changed.exitStatus, 0) << changed.out << changed.err;
      EXPECT_EQ(changed.out.find("changed payload"), std::string::npos) << changed.out;
    }
  }
}

// info tells compressed sound as this build writes it: its decoded form and the WAV files, the
// codec library loaded for it as the conversion loads it.
TEST(AudioInfo, CompressedSoundIsToldAsThisBuildDecodesIt) {
  for (const char* fixture : {"aac", "alac", "ac3", "mp3"}) {
    SCOPED_TRACE(fixture);
    const std::string f = fixture;
    const auto text = RunMov2dpx({"info", Sound(f)});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("Hz, 2 channels (L R"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("), 24-bit signed integer, little-endian, "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    --audio wav: " + f + "_A1.wav; --audio mono: " + f + "_A1_C1.wav to " + f +
                            "_A1_C2.wav\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("cannot be written"), std::string::npos) << text.out;
    const auto json = RunMov2dpx({"info", "--json", Sound(f)});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["sound"].size(), 1u);
    EXPECT_EQ(j["sound"][0]["wav"], f + "_A1.wav");
    EXPECT_EQ(j["sound"][0]["bits"], 24);
    EXPECT_TRUE(j["sound"][0]["problem"].is_null());
  }
}
#endif

TEST(AudioCompressed, WithoutItsDecodersAMovieOfCompressedSoundIsRefusedClearly) {
  // The program alone in a folder finds no codec library.
  const fs::path dir = m2dtest::FreshDir("cli", "audio_aac_no_decoders");
  const fs::path program = dir / "bin" / "mov2dpx";
  fs::create_directories(program.parent_path());
  fs::copy_file(clitest::Mov2dpxPath(), program);
  fs::create_directories(dir / "out");
  const auto r = m2dtest::RunCommand(m2dtest::ShellQuoted(program.string()) + " -q --audio wav -o " +
                                     m2dtest::ShellQuoted((dir / "out").string()) + " " +
                                     m2dtest::ShellQuoted(Sound("aac")) + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("its sound track 1 (mp4a) cannot be written as WAV: mp4a is compressed sound, decoded only "
                       "where this build has sound decoders ("),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  // info says so too, with the reason.
  const auto info = m2dtest::RunCommand(m2dtest::ShellQuoted(program.string()) + " info " +
                                        m2dtest::ShellQuoted(Sound("aac")) + " 2>&1");
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("    --audio: cannot be written as WAV (mp4a is compressed sound, decoded only where this "
                          "build has sound decoders ("),
            std::string::npos)
      << info.out;
}

}  // namespace
