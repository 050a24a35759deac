// The form each sound decoder takes its stream's samples to be, from the set-up bytes a sound
// description carries: lossy codecs give 24-bit integers, lossless ones the form of their source
// (floating point as 32-bit float, integers of more than 24 bits as 32-bit integers). The set-ups
// are made here byte for byte, as a movie stores them; ffmpeg has no encoder of float ALS.
#include "codec/ffmpeg/sound_decoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::PcmFormat;

constexpr std::uint32_t Tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// An 'alac' atom whole: its header, then the configuration of 4096-frame packets of `bits` bits,
// two channels at 48 kHz.
Bytes Alac(std::uint8_t bits) {
  return {0, 0, 0, 36, 'a', 'l', 'a', 'c', 0, 0, 0, 0,  // size, type, version and flags
          0, 0, 0x10, 0, 0, bits, 40, 10, 14, 2, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBB, 0x80};
}

// An AudioSpecificConfig of MPEG-4 ALS (object type 36 escaped, 48 kHz) with its
// ALSSpecificConfig: `sampleByte` holds file type (3 bits), resolution (3: 8, 16, 24, 32 bits),
// floating (1) and msb_first (1).
Bytes Als(std::uint8_t sampleByte) {
  return {0xF8, 0x86, 0x00, 0, 0, 0, 'A', 'L', 'S', 0, 0, 0, 0xBB, 0x80,  // 48000 Hz
          0, 0, 0xBB, 0x80,                                              // samples
          0, 1,                                                          // two channels
          sampleByte, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 4096-frame frames
}

Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

struct FormCase {
  const char* name;
  std::uint32_t formatType;
  Bytes configuration;
  std::optional<PcmFormat> form;
  const char* why;  // the start of the reason when there is no form
};

TEST(SoundDecoderForms, LossyAsTwentyFourBitsLosslessAsItsSource) {
  const FormCase cases[] = {
      {"AAC-LC", Tag("mp4a"), {0x11, 0x90}, PcmFormat::kSigned24, ""},
      {"AC-3", Tag("ac-3"), {}, PcmFormat::kSigned24, ""},
      {"E-AC-3", Tag("ec-3"), {}, PcmFormat::kSigned24, ""},
      {"MP3", Tag(".mp3"), {}, PcmFormat::kSigned24, ""},
      {"ALAC of 16 bits", Tag("alac"), Alac(16), PcmFormat::kSigned24, ""},
      {"ALAC of 24 bits", Tag("alac"), Alac(24), PcmFormat::kSigned24, ""},
      {"ALAC of 32 bits", Tag("alac"), Alac(32), PcmFormat::kSigned32, ""},
      {"ALS of 16-bit integers", Tag("mp4a"), Als(0x04), PcmFormat::kSigned24, ""},
      {"ALS of 32-bit integers", Tag("mp4a"), Als(0x0C), PcmFormat::kSigned32, ""},
      {"ALS of floats", Tag("mp4a"), Als(0x0E), PcmFormat::kFloat32, ""},
      {"ALAC without its configuration", Tag("alac"), {}, std::nullopt, "the decoder does not take this sound: "},
      {"ALS with its configuration cut", Tag("mp4a"), Cut(Als(0x0E), 20), std::nullopt,
       "the decoder does not take this sound: "},
      {"no decoder of its own", Tag("sowt"), {}, std::nullopt, "no decoder for this sound"},
  };
  const codec::ffmpeg::FfmpegSoundDecoderFactory decoders;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    codec::SoundStreamDescription stream;
    stream.formatType = c.formatType;
    stream.sampleRate = 48000;
    stream.channels = 2;
    stream.configuration = c.configuration;
    std::string why;
    const std::optional<PcmFormat> form = decoders.sourceForm(stream, &why);
    EXPECT_EQ(form, c.form);
    if (!c.form) {
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    // A decoder opens where the form is known, and only there.
    EXPECT_EQ(decoders.open(stream, form.value_or(PcmFormat::kSigned24), &why) != nullptr, c.form.has_value());
  }
}

}  // namespace
