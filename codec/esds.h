// The decoder's set-up bytes of an MPEG-4 elementary stream descriptor (the esds atom of an mp4v
// video or mp4a sound description): ES_Descriptor, then its DecoderConfigDescriptor, then that one's
// DecoderSpecificInfo, whose bytes (an MPEG-4 video object layer header, an AudioSpecificConfig)
// the decoder is opened with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace codec {

// The DecoderSpecificInfo bytes of an esds payload (as stored: version and flags first); an empty
// list when the descriptor has none; none, with the reason in *why, when the payload is malformed.
std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoOf(std::span<const std::uint8_t> esds, std::string* why);

}  // namespace codec
