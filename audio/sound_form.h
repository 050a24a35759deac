// How a movie's uncompressed sound is stored, and how a WAV file stores the same samples: for each
// PCM codec of a sound description the bit depth, the byte order and whether the samples are
// signed integers, unsigned (offset) integers or floats. The WAV form keeps every sample's value:
// the same depth and kind, little-endian, 8-bit samples unsigned as WAV has them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/quicktime/api/movies.h"

namespace audio {

enum class SampleKind { signedInteger, unsignedInteger, floatingPoint };

struct SoundForm {
  std::uint32_t bits = 16;  // 8, 16, 24, 32 or 64
  SampleKind kind = SampleKind::signedInteger;
  bool bigEndian = false;

  std::uint32_t bytesPerSample() const { return bits / 8; }
  friend bool operator==(const SoundForm&, const SoundForm&) = default;
};

// One row of the table of PCM codecs.
struct CodecSoundForm {
  std::uint32_t codec = 0;  // the sound description's data format
  std::uint32_t bits = 0;   // the depth the codec fixes; 0: the description's sample size
  SampleKind kind = SampleKind::signedInteger;
  // The codec's byte order; an 'enda' atom overrides it for the codecs that take one.
  bool bigEndian = true;
  bool endaApplies = false;
};

std::span<const CodecSoundForm> CodecSoundForms();

// A sound track's stored samples: the form, the channels, the rate and the bytes of one frame (a
// sample of every channel).
struct PcmFormat {
  SoundForm form;
  std::uint32_t channels = 0;
  double sampleRate = 0;
  std::uint32_t bytesPerFrame() const { return form.bytesPerSample() * channels; }
};

// The stored form of a description's samples, or why it has none: "mp4a is compressed sound",
// "lpcm of 12 bits is not a depth a WAV file holds unchanged".
struct PcmFormatResult {
  std::optional<PcmFormat> format;
  std::string problem;
};
PcmFormatResult PcmFormatOf(const qt::SoundDescriptionInfo& info);

// Whether the data format is one of the table's PCM codecs (lpcm included).
bool IsPcmCodec(std::uint32_t codec);

// The WAV file's form of samples stored in `stored`.
SoundForm WavFormOf(const SoundForm& stored);

// "24-bit signed integer, little-endian", for info and notes.
std::string DescribeSoundForm(const SoundForm& form);

}  // namespace audio
