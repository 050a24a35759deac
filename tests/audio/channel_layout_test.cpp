// Channel layouts: a 'chan' atom's tag, bitmap or descriptions to names and a WAV speaker mask,
// the mask only where each channel is a distinct speaker in the mask's order.
#include "audio/channel_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds 'chan' payloads, hands each to ChannelLayoutOf with a track's channel count, and compares
// the mask, names and speakers that come back. BE turns words into big-endian bytes, Described
// puts channel descriptions together from it, and Cut shortens a payload to make a damaged one.
// The second test goes the other way round, from a mask to a payload and back.
std::vector<std::uint8_t> BE(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> b;
  for (std::uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(w >> s));
  return b;
}

// A chan payload of channel descriptions with these labels.
std::vector<std::uint8_t> Described(std::initializer_list<std::uint32_t> labels) {
  // Tag 0 and bitmap 0 come first, then the count. Each description is five words, 20 bytes, with
  // the label in front, so two labels make 12 + 40 = 52 bytes.
  std::vector<std::uint8_t> b = BE({0, 0, static_cast<std::uint32_t>(labels.size())});
  for (std::uint32_t l : labels) {
    const auto d = BE({l, 0, 0, 0, 0});
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t n) {
  // n must not exceed the size, or the unsigned subtraction wraps. Cutting 4 from 52 leaves the
  // second description 16 of its 20 bytes while the count still says 2.
  b.resize(b.size() - n);
  return b;
}

struct LayoutCase {
  const char* name;
  std::vector<std::uint8_t> chan;
  std::uint32_t channels;
  std::uint32_t mask;
  std::vector<std::string> names;
};

TEST(ChannelLayoutOf, TagsBitmapsAndDescriptions) {
  const LayoutCase cases[] = {
      {"5.1 tag", BE({121u << 16 | 6, 0, 0}), 6, 0x3F, {"L", "R", "C", "LFE", "Ls", "Rs"}},
      {"stereo tag", BE({101u << 16 | 2, 0, 0}), 2, 0x3, {"L", "R"}},
      {"5.1 C order", BE({123u << 16 | 6, 0, 0}), 6, 0, {"L", "C", "R", "Ls", "Rs", "LFE"}},
      {"7.1 rear", BE({128u << 16 | 8, 0, 0}), 8, 0, {"L", "R", "C", "LFE", "Ls", "Rs", "Rls", "Rrs"}},
      {"bitmap 5.1 side", BE({1u << 16, 0x60F, 0}), 6, 0x60F, {"L", "R", "C", "LFE", "Lsd", "Rsd"}},
      {"descriptions", Described({1, 2, 3}), 3, 0x7, {"L", "R", "C"}},
      {"descriptions out of order", Described({2, 1}), 2, 0, {"R", "L"}},
      {"an unknown label", Described({1, 200}), 2, 0, {"L", "Ch2"}},
      // What does not fit the track: the count's default.
      {"tag of another count", BE({121u << 16 | 6, 0, 0}), 2, 0x3, {"L", "R"}},
      {"descriptions cut short", Cut(Described({1, 2}), 4), 2, 0x3, {"L", "R"}},
      {"bitmap of another count", BE({1u << 16, 0x3, 0}), 6, 0, {"Ch1", "Ch2", "Ch3", "Ch4", "Ch5", "Ch6"}},
      {"none, one channel", {}, 1, 0x4, {"C"}},
      {"none, two", {}, 2, 0x3, {"L", "R"}},
      {"none, four", {}, 4, 0, {"Ch1", "Ch2", "Ch3", "Ch4"}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const audio::ChannelLayout l = audio::ChannelLayoutOf(c.chan, c.channels);
    EXPECT_EQ(l.mask, c.mask);
    EXPECT_EQ(l.names, c.names);
    ASSERT_EQ(l.speakers.size(), c.channels);
    std::uint32_t all = 0;
    // The speakers' bits together must give the mask; where the expected mask is 0, each channel's
    // speaker has to be 0 too.
    for (std::uint32_t s : l.speakers) all |= s;
    EXPECT_EQ(all, c.mask);
  }
}

TEST(ChannelLayoutOf, AMaskComesBackThroughItsBitmap) {
  const audio::ChannelLayout l = audio::ChannelLayoutOf(audio::ChanPayloadForMask(0x3F), 6);
  EXPECT_EQ(l.mask, 0x3Fu);
  EXPECT_TRUE(audio::ChanPayloadForMask(0).empty());
}

}  // namespace
