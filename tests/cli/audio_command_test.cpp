// --audio on the command line and the sound tracks in info: the option's values, the WAV files
// beside the frames, info's lines and JSON for each sound track.
#include <gtest/gtest.h>

#include <filesystem>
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
