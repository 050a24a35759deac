/*
 * Rewrites samples in their own buffer to the form WavFormOf() gives, and copies one channel out
 * of interleaved frames. The byte swap has to come before the sign flip, which expects the top
 * byte last.
 */
#include "audio/pcm_samples.h"

#include <algorithm>
#include <cstring>

namespace audio {

void ToWavSamples(const SoundForm& stored, std::span<std::uint8_t> bytes) {
  const std::size_t width = stored.bytesPerSample();
  if (width == 0) return;
  const std::size_t n = bytes.size() / width;
  std::uint8_t* p = bytes.data();
  if (stored.bigEndian && width > 1) {
    for (std::size_t i = 0; i < n; ++i, p += width) std::reverse(p, p + width);
    p = bytes.data();
  }
  const SoundForm wav = WavFormOf(stored);
  // Flipping the top bit shifts the range by half: signed 8-bit 0 becomes 0x80, and -128 becomes
  // 0x00.
  if (stored.kind != SampleKind::floatingPoint && wav.kind != stored.kind) {
    // Little-endian now: the top byte is the last.
    for (std::size_t i = 0; i < n; ++i) p[i * width + width - 1] ^= 0x80;
  }
}

void TakeChannel(std::span<const std::uint8_t> frames, std::uint32_t bytesPerSample, std::uint32_t channels,
                 std::uint32_t channel, std::uint8_t* out) {
  // Bytes of an incomplete last frame are left out, since n is rounded down.
  const std::size_t frameBytes = std::size_t{bytesPerSample} * channels;
  if (frameBytes == 0) return;
  const std::size_t n = frames.size() / frameBytes;
  const std::uint8_t* from = frames.data() + std::size_t{channel} * bytesPerSample;
  for (std::size_t i = 0; i < n; ++i, from += frameBytes, out += bytesPerSample) std::memcpy(out, from, bytesPerSample);
}

std::uint8_t SilenceByte(const SoundForm& wav) {
  return wav.bits == 8 && wav.kind == SampleKind::unsignedInteger ? 0x80 : 0x00;
}

}  // namespace audio
