// A sound track's channels: their names and the WAVE_FORMAT_EXTENSIBLE speaker mask, from the
// description's 'chan' layout (a layout tag, a bitmap or a description per channel) or, without
// one, from the channel count (one channel is centre, two are left and right). The mask is given
// only where it maps: each channel a distinct speaker, in the mask's own order, since a WAV reader
// places the channels by it and the samples are not reordered.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio {

struct ChannelLayout {
  std::uint32_t mask = 0;          // 0: the channels are not placed
  std::vector<std::string> names;  // one a channel ("L", "R", "C", "LFE", "Ls", ...; "Ch3" when unknown)
  std::vector<std::uint32_t> speakers;  // one a channel: its bit of the mask, 0 when the mask is 0
  std::string layoutName;          // "5.1", "stereo", ... or "" when none is known

  // The names, one space between each ("L R C LFE Ls Rs").
  std::string namesText() const;
};

// chan: a 'chan' atom's payload after its version and flags, or empty.
ChannelLayout ChannelLayoutOf(std::span<const std::uint8_t> chan, std::uint32_t channels);

// The 'chan' payload for a WAV file's mask (a bitmap), or empty for mask 0.
std::vector<std::uint8_t> ChanPayloadForMask(std::uint32_t mask);

}  // namespace audio
