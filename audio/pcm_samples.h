// Sound samples from a movie's stored form into a WAV file's, in place: big-endian samples byte
// swapped, integer samples whose sign convention differs (WAV's 8-bit samples are unsigned, the
// deeper ones signed) with their top bit flipped. Every value is kept exactly. And one channel
// taken out of interleaved frames, for a file per channel.
#pragma once

#include <cstdint>
#include <span>

#include "audio/sound_form.h"

namespace audio {

// `bytes` holds whole samples of `stored`.
void ToWavSamples(const SoundForm& stored, std::span<std::uint8_t> bytes);

// The samples of `channel` (0-based) of `frames` (interleaved, `channels` samples a frame of
// `bytesPerSample` each) one after another into `out`, which has room for frames.size() / channels
// samples.
void TakeChannel(std::span<const std::uint8_t> frames, std::uint32_t bytesPerSample, std::uint32_t channels,
                 std::uint32_t channel, std::uint8_t* out);

// The byte of a WAV file's silence in a form: 0x80 for 8-bit unsigned samples, 0 otherwise.
std::uint8_t SilenceByte(const SoundForm& wav);

}  // namespace audio
