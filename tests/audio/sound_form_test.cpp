// The table of PCM forms: each description's form, or why it has none, and the WAV form of its
// samples with every value kept.
#include "audio/sound_form.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/pcm_samples.h"

namespace {

using audio::SampleKind;
using audio::SoundForm;
using qt::FOUR_CHAR_CODE;

// Follows PCM samples from a movie's sound description to WAV bytes: PcmFormatOf gives a form or a
// reason for refusing, ToWavSamples rewrites bytes of such a form in place, and TakeChannel picks
// one channel out of interleaved frames. Info builds the descriptions, with 2 channels at 48000 Hz
// unless a test changes them. Its codec parameter takes exactly four characters and the closing
// null, which is why "raw " keeps its space.
qt::SoundDescriptionInfo Info(const char (&codec)[5], std::uint32_t bits, std::optional<bool> le = std::nullopt,
                              std::uint32_t flags = 0) {
  qt::SoundDescriptionInfo i;
  i.format = FOUR_CHAR_CODE(codec);
  i.channels = 2;
  i.sampleRate = 48000;
  i.bitsPerChannel = bits;
  i.littleEndian = le;
  i.formatFlags = flags;
  return i;
}

struct FormCase {
  const char* name;
  qt::SoundDescriptionInfo info;
  // Empty when the description must be refused.
  std::optional<SoundForm> form;
  // A part of the expected reason, looked at only when form is empty.
  const char* problem;
};

TEST(PcmFormatOf, EveryCodecOfTheTable) {
  // An lpcm description tells its sample kind and byte order by flags, not by its name: without
  // the big-endian flag the rows expect little-endian, and with neither signed nor float they
  // expect unsigned integers.
  const std::uint32_t kSigned = qt::kLinearPCMFormatFlagIsSignedInteger | qt::kLinearPCMFormatFlagIsPacked;
  const FormCase cases[] = {
      {"twos 16", Info("twos", 16), SoundForm{16, SampleKind::signedInteger, true}, ""},
      {"twos 8", Info("twos", 8), SoundForm{8, SampleKind::signedInteger, true}, ""},
      {"sowt", Info("sowt", 16), SoundForm{16, SampleKind::signedInteger, false}, ""},
      {"raw", Info("raw ", 8), SoundForm{8, SampleKind::unsignedInteger, true}, ""},
      // The codec fixes the depth whatever the version-1 description's 16 says.
      {"in24", Info("in24", 16), SoundForm{24, SampleKind::signedInteger, true}, ""},
      {"in24 enda", Info("in24", 16, true), SoundForm{24, SampleKind::signedInteger, false}, ""},
      {"in32 enda 0", Info("in32", 16, false), SoundForm{32, SampleKind::signedInteger, true}, ""},
      {"fl32", Info("fl32", 16, true), SoundForm{32, SampleKind::floatingPoint, false}, ""},
      {"fl64", Info("fl64", 16), SoundForm{64, SampleKind::floatingPoint, true}, ""},
      // sowt's order is its name: enda does not turn it.
      {"sowt enda 0", Info("sowt", 16, false), SoundForm{16, SampleKind::signedInteger, false}, ""},
      {"lpcm s24 le", Info("lpcm", 24, std::nullopt, kSigned), SoundForm{24, SampleKind::signedInteger, false}, ""},
      {"lpcm s16 be", Info("lpcm", 16, std::nullopt, kSigned | qt::kLinearPCMFormatFlagIsBigEndian),
       SoundForm{16, SampleKind::signedInteger, true}, ""},
      {"lpcm f32", Info("lpcm", 32, std::nullopt, qt::kLinearPCMFormatFlagIsFloat),
       SoundForm{32, SampleKind::floatingPoint, false}, ""},
      {"lpcm u16", Info("lpcm", 16), SoundForm{16, SampleKind::unsignedInteger, false}, ""},
      {"lpcm 12 bits", Info("lpcm", 12, std::nullopt, kSigned), std::nullopt, "lpcm of 12 bits is not a depth"},
      {"lpcm float 16", Info("lpcm", 16, std::nullopt, qt::kLinearPCMFormatFlagIsFloat), std::nullopt,
       "lpcm of 16 bits"},
      {"aac", Info("mp4a", 16), std::nullopt, "mp4a is compressed sound"},
      {"twos 12", Info("twos", 12), std::nullopt, "twos of 12 bits"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const audio::PcmFormatResult r = audio::PcmFormatOf(c.info);
    if (c.form) {
      // An ASSERT, because the next lines dereference r.format.
      ASSERT_TRUE(r.format) << r.problem;
      EXPECT_EQ(r.format->form, *c.form);
      // Info sets 2 channels, so in24 must give 2 * 3 = 6 bytes a frame even though its
      // description says 16 bits.
      EXPECT_EQ(r.format->bytesPerFrame(), 2 * c.form->bytesPerSample());
    } else {
      EXPECT_FALSE(r.format);
      EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
    }
  }
}

TEST(PcmFormatOf, RefusesWhatNoWavFileHolds) {
  // This and the next description start as the 16-bit sowt that the table above accepts and have
  // one field set to 0, so that field alone must cause the refusal.
  qt::SoundDescriptionInfo none = Info("sowt", 16);
  none.channels = 0;
  EXPECT_FALSE(audio::PcmFormatOf(none).format);
  qt::SoundDescriptionInfo noRate = Info("sowt", 16);
  noRate.sampleRate = 0;
  EXPECT_FALSE(audio::PcmFormatOf(noRate).format);
  // Packets of several frames, or frames with padding, are not the WAV file's packed samples.
  qt::SoundDescriptionInfo padded = Info("lpcm", 24, std::nullopt, qt::kLinearPCMFormatFlagIsSignedInteger);
  // Two 24-bit samples fill 6 bytes, so a packet of 8 cannot be one tightly packed frame.
  padded.bytesPerPacket = 8;
  EXPECT_FALSE(audio::PcmFormatOf(padded).format);
}

struct SampleCase {
  const char* name;
  SoundForm stored;
  std::vector<std::uint8_t> in;
  // The same values as WAV holds them: little-endian, with 8-bit samples unsigned and wider
  // integers signed.
  std::vector<std::uint8_t> out;
};

// Changing between signed and unsigned moves each value by half the range, which flips the top
// bit: unsigned FF FF is 65535, less 32768 is 32767, stored as FF 7F.
TEST(ToWavSamples, SwapsAndSignsWithEveryValueKept) {
  const SampleCase cases[] = {
      {"16 big", {16, SampleKind::signedInteger, true}, {0x12, 0x34, 0x80, 0x00}, {0x34, 0x12, 0x00, 0x80}},
      {"16 little", {16, SampleKind::signedInteger, false}, {0x12, 0x34}, {0x12, 0x34}},
      // -128, 0, 127 as WAV's unsigned 0, 128, 255.
      {"8 signed", {8, SampleKind::signedInteger, true}, {0x80, 0x00, 0x7F}, {0x00, 0x80, 0xFF}},
      {"8 unsigned", {8, SampleKind::unsignedInteger, true}, {0x00, 0x80, 0xFF}, {0x00, 0x80, 0xFF}},
      {"24 big", {24, SampleKind::signedInteger, true}, {0x01, 0x02, 0x03, 0xFF, 0xFE, 0xFD},
       {0x03, 0x02, 0x01, 0xFD, 0xFE, 0xFF}},
      // Unsigned 16-bit 0x8000 is signed 0.
      {"16 unsigned", {16, SampleKind::unsignedInteger, false}, {0x00, 0x80, 0xFF, 0xFF}, {0x00, 0x00, 0xFF, 0x7F}},
      {"32 float big", {32, SampleKind::floatingPoint, true}, {0x3F, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x80, 0x3F}},
      {"64 float big", {64, SampleKind::floatingPoint, true}, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // ToWavSamples changes the buffer it is given and the cases are const, so it gets a copy.
    std::vector<std::uint8_t> bytes = c.in;
    audio::ToWavSamples(c.stored, bytes);
    EXPECT_EQ(bytes, c.out);
  }
}

TEST(TakeChannel, TheSamplesOfOneChannel) {
  // Three frames of three 16-bit channels.
  const std::vector<std::uint8_t> frames = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
  // TakeChannel writes through a bare pointer, so the caller must size the buffer first: 3 frames
  // of 2 bytes.
  std::vector<std::uint8_t> out(6);
  // 2 bytes a sample, 3 channels, and channel 1 counted from 0. A frame is 6 bytes, so the samples
  // come from offsets 2, 8 and 14.
  audio::TakeChannel(frames, 2, 3, 1, out.data());
  EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 2, 5, 5, 8, 8}));
  // Silence in unsigned 8-bit sound is the middle of the range, 128, the byte that a signed 0
  // becomes in the test above.
  EXPECT_EQ(audio::SilenceByte({8, SampleKind::unsignedInteger, false}), 0x80);
  EXPECT_EQ(audio::SilenceByte({16, SampleKind::signedInteger, false}), 0x00);
}

}  // namespace
