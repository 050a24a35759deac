// Sound descriptions of each version as ffmpeg stores them, through the in-memory form to their
// facts and back to the same stored bytes; new descriptions read back as made; descriptions too
// short for their version refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns pairs of hex digits into bytes, so "3c" gives 60. An odd last digit is dropped, and stoi
// throws on a pair that does not start with a hex digit.
Bytes Hex(const std::string& hex) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// A stored description (its size field first) as a handle of the in-memory form.
qt::OwnedHandle InMemory(const Bytes& stored) {
  // A description that cannot be converted comes back empty, and the caller then gets a handle of
  // size 0 rather than a failure here.
  const Bytes memory = qt::engine::DescriptionToMemory(qt::SoundMediaType, stored);
  qt::OwnedHandle h = qt::NewHandle(static_cast<qt::Size>(memory.size()));
  // An empty vector may return a null data pointer, which memcpy must not be given even for 0
  // bytes.
  if (!memory.empty()) std::memcpy(h->data(), memory.data(), memory.size());
  return h;
}

// One row of the table: the stored bytes and the facts GetSoundDescriptionInfo must report for
// them. Rows are filled by position, so a new field belongs at the end with a default, or each row
// has to change.
struct StoredCase {
  const char* name;
  std::string hex;  // the stsd entry as ffmpeg wrote it
  int version;
  std::uint32_t channels;
  double rate;
  std::uint32_t bits;
  std::uint32_t flags;
  // Where it is not 0 it is the bytes of one sample across the channels: 2 channels of 24 bits
  // give 2 * 3 = 6. The twos and alac rows expect 0.
  std::uint32_t bytesPerPacket;
  // Empty means the description does not state a byte order, which is a different answer from
  // false.
  std::optional<bool> littleEndian;
  // Only the length is compared for these rows; the layout's content is covered by the comparison
  // of the stored bytes.
  std::size_t layoutBytes;
  std::string alacHex = "";  // the 'alac' atom whole, as the decoder takes it
};

// Takes each row from stored bytes to memory, to facts, and from the same handle back to stored
// bytes. The facts alone would miss an atom or field that the conversion drops but the info does
// not report.
TEST(SoundDescription, EachVersionReadAndStoredBackUnchanged) {
  const StoredCase cases[] = {
      {"twos version 0 with chan",
       "0000003c74776f73000000000000000100000000000000000002001000000000bb800000000000186368616e0000000000650002000000"
       "0000000000",
       0, 2, 48000, 16, 0, 0, std::nullopt, 12},
      {"in24 version 1, wave with enda",
       "0000007269" "6e3234000000000000000100010000000000000002001000000000bb8000000000000100000003000000060000000200"
       "000026776176650000000c66726d61696e32340000000a656e646100010000000800000000000000186368616e0000000000650002"
       "0000000000000000",
       1, 2, 48000, 16, 0, 6, true, 12},
      {"lpcm version 2",
       "000000606c70636d0000000000000001000200000000000000030010fffe0000000100000000004840f7700000000000000000027f"
       "000000000000180000000c0000000600000001000000186368616e00000000006500020000000000000000",
       2, 2, 96000, 24, 0x0C, 6, std::nullopt, 12},
      {"alac version 1, its configuration inside wave",
       "0000008c616c61630000000000000001000100000000000000020010fffe0000bb8000000000100000000000000000000000000200"
       "000040776176650000000c66726d61616c616300000024616c616300000000000010000010280a0e02000000004004001770000000"
       "bb800000000800000000000000186368616e00000000006500020000000000000000",
       1, 2, 48000, 16, 0, 0, std::nullopt, 12,
       "00000024616c616300000000000010000010280a0e02000000004004001770000000bb80"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stored = Hex(c.hex);
    qt::OwnedHandle h = InMemory(stored);
    qt::SoundDescriptionInfo info;
    // An ASSERT, because the checks after it would otherwise read an info that was never filled
    // in.
    ASSERT_EQ(qt::GetSoundDescriptionInfo(h.get(), &info), qt::noErr);
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.bitsPerChannel, c.bits);
    EXPECT_EQ(info.formatFlags, c.flags);
    EXPECT_EQ(info.bytesPerPacket, c.bytesPerPacket);
    // Compares two optionals, so an expected empty value fails if the reader answers false.
    EXPECT_EQ(info.littleEndian, c.littleEndian);
    EXPECT_EQ(info.channelLayout.size(), c.layoutBytes);
    EXPECT_EQ(info.alac, Hex(c.alacHex));
    // Reads the handle after GetSoundDescriptionInfo has used it, so a reader that altered the
    // description would show up here too.
    EXPECT_EQ(qt::engine::DescriptionToStored(qt::SoundMediaType, h->data(), h->size()), stored);
  }
}

// Checks the two entry points separately: the conversion from stored bytes, and the reader given a
// handle directly.
TEST(SoundDescription, TooShortForItsVersionIsRefused) {
  // The leading size field still says 0x60, 96 bytes, while the string holds 48.
  const Bytes v2 = Hex("000000606c70636d0000000000000001000200000000000000030010fffe0000000100000000004840f7700000000000");
  // Cut inside the version 2 fields: no in-memory form, and no facts from the bytes there are.
  EXPECT_TRUE(qt::engine::DescriptionToMemory(qt::SoundMediaType, v2).empty());
  // Built by hand, because the conversion yields nothing for a truncated version 2 description and
  // so could not supply one to the reader.
  qt::OwnedHandle h = qt::NewHandle(40);
  std::memset(h->data(), 0, 40);
  const std::int16_t version = 2;
  // The version sits at offset 16 in host byte order, hence the plain copy of a native 16-bit
  // value. All the other bytes stay zero.
  std::memcpy(h->data() + 16, &version, 2);
  qt::SoundDescriptionInfo info;
  EXPECT_EQ(qt::GetSoundDescriptionInfo(h.get(), &info), qt::paramErr);
  EXPECT_EQ(qt::GetSoundDescriptionInfo(nullptr, &info), qt::paramErr);
}

// An atom that overruns the description is not an error: the call still succeeds, and the channel
// layout is reported as empty instead of being read past the end.
TEST(SoundDescription, AnExtensionThatDoesNotFitEndsTheWalk) {
  // A version 0 description whose chan atom claims more bytes than the description has.
  Bytes stored = Hex("0000003c736f777400000000000000010000000000000000000200100000" "0000bb8000000000ff0063" "68616e00000000006500020000000000000000");
  qt::OwnedHandle h = InMemory(stored);
  qt::SoundDescriptionInfo info;
  ASSERT_EQ(qt::GetSoundDescriptionInfo(h.get(), &info), qt::noErr);
  EXPECT_TRUE(info.channelLayout.empty());
}

// Makes a description from an info and reads it back, once for version 0 and once for version 1,
// with six channels where the stored rows have two.
TEST(SoundDescription, NewOnesReadBackAsMade) {
  for (const int version : {0, 1}) {
    SCOPED_TRACE(version);
    qt::SoundDescriptionInfo made;
    made.format = version == 0 ? qt::FOUR_CHAR_CODE("sowt") : qt::FOUR_CHAR_CODE("in24");
    made.version = version;
    made.channels = 6;
    made.sampleRate = 48000;
    made.bitsPerChannel = version == 0 ? 16 : 24;
    // Left empty for version 0, and the comparison below then expects it to come back empty as
    // well.
    if (version == 1) made.littleEndian = true;
    // Compared byte for byte after the round trip, so the values must survive in order, not just
    // the length of 12.
    made.channelLayout = {0, 0x79, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    qt::OwnedHandle h;
    ASSERT_EQ(qt::NewSoundDescription(made, &h), qt::noErr);
    qt::SoundDescriptionInfo back;
    ASSERT_EQ(qt::GetSoundDescriptionInfo(h.get(), &back), qt::noErr);
    EXPECT_EQ(back.format, made.format);
    EXPECT_EQ(back.version, version);
    EXPECT_EQ(back.channels, 6u);
    EXPECT_EQ(back.sampleRate, 48000.0);
    EXPECT_EQ(back.littleEndian, made.littleEndian);
    EXPECT_EQ(back.channelLayout, made.channelLayout);
    if (version == 1) {
      // Not set in the info that was passed in, so it has to be worked out when the description is
      // made: 6 channels * 24 / 8 bits = 18 bytes.
      EXPECT_EQ(back.bytesPerPacket, 18u);
      EXPECT_EQ(back.originalFormat, made.format);
    }
  }
  // An info left at its defaults does not describe any sound and must be refused with paramErr.
  qt::SoundDescriptionInfo none;
  qt::OwnedHandle h;
  EXPECT_EQ(qt::NewSoundDescription(none, &h), qt::paramErr);
}

}  // namespace
