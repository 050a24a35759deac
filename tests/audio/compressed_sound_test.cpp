// The decoder set-up of mp4a sound: the object type and the DecoderSpecificInfo inside the esds's
// descriptors, every length checked.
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
  // ffmpeg's esds of 48 kHz stereo AAC-LC (lengths in four-byte form), and the short form; its
  // .mp4 muxer's of MP3 (object type 0x6B, no DecoderSpecificInfo).
  const std::string ffmpeg = "0380808025000200048080801740150000000001f4000001f0750580808005119056e500068080800102";
  const std::string shortForm = "0319000000041140150000000001f4000001f07505021190060102";
  const std::string mp3 = "038080801b000200048080800d6b150000000001f8630001f863068080800102";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> esds;
    std::optional<std::vector<std::uint8_t>> config;
    std::optional<std::uint8_t> objectType;
  };
  const Case cases[] = {
      {"ffmpeg's", Hex(ffmpeg), Hex("119056e500"), 0x40},
      {"short lengths", Hex(shortForm), Hex("1190"), 0x40},
      {"MP3", Hex(mp3), std::nullopt, 0x6B},
      {"cut inside the config", Hex(ffmpeg.substr(0, 60)), std::nullopt, std::nullopt},
      {"a decoder config cut short", Hex("0311000000040c6b150000000001f8630001f8"), std::nullopt, std::nullopt},
      {"not an ES descriptor", Hex("04" + ffmpeg.substr(2)), std::nullopt, std::nullopt},
      {"no decoder config", Hex("0303000000"), std::nullopt, std::nullopt},
      {"a length past the end", Hex("038080ff7f000200"), std::nullopt, std::nullopt},
      {"empty", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audio::DecoderSpecificInfoOf(c.esds), c.config);
    EXPECT_EQ(audio::ObjectTypeIndicationOf(c.esds), c.objectType);
  }
  EXPECT_TRUE(audio::IsMpegAudioObjectType(0x6B));
  EXPECT_TRUE(audio::IsMpegAudioObjectType(0x69));
  EXPECT_FALSE(audio::IsMpegAudioObjectType(0x40));
}

}  // namespace
