// The decoder set-up of mp4a sound: the DecoderSpecificInfo inside the esds's descriptors, every
// length checked.
#include "audio/compressed_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Hex(const std::string& hex) {
  std::vector<std::uint8_t> b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

TEST(DecoderSpecificInfo, FromTheEsDescriptorOrNone) {
  // ffmpeg's esds of 48 kHz stereo AAC-LC (lengths in four-byte form), and the short form.
  const std::string ffmpeg = "0380808025000200048080801740150000000001f4000001f0750580808005119056e500068080800102";
  const std::string shortForm = "0319000000041140150000000001f4000001f07505021190060102";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> esds;
    std::optional<std::vector<std::uint8_t>> config;
  };
  const Case cases[] = {
      {"ffmpeg's", Hex(ffmpeg), Hex("119056e500")},
      {"short lengths", Hex(shortForm), Hex("1190")},
      {"cut inside the config", Hex(ffmpeg.substr(0, 60)), std::nullopt},
      {"not an ES descriptor", Hex("04" + ffmpeg.substr(2)), std::nullopt},
      {"no decoder config", Hex("0303000000"), std::nullopt},
      {"a length past the end", Hex("038080ff7f000200"), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audio::DecoderSpecificInfoOf(c.esds), c.config);
  }
}

}  // namespace
