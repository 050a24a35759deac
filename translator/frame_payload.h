// What a movie's samples must be for every DPX file of it to hold the image its header describes:
// for the uncompressed codecs, the bytes one whole frame takes, which follow from the codec and the
// frame size alone; and one codec and size for every description the video's samples use, since
// one header describes the whole sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/quicktime/api/movies.h"

namespace translator {

// Bytes of one whole frame of `codec` at width x height, rows padded as the codec pads them; none
// for a codec whose frames vary in size (compressed) or that is not known here.
std::optional<std::uint64_t> FramePayloadSize(qt::OSType codec, std::uint32_t width, std::uint32_t height);

// Why a fetched sample of `sampleBytes` cannot be written as a whole frame: shorter than the frame
// of its codec and size, or too large for the 32-bit file size of a DPX header. None when it can.
std::optional<std::string> FrameProblem(qt::OSType codec, std::uint32_t width, std::uint32_t height,
                                        std::uint64_t sampleBytes);

// Why the video media's sample descriptions cannot share one header: the first that differs from
// description 1 in codec, width or height, as a sentence; none when all of them agree.
std::optional<std::string> DescriptionMismatch(qt::Media video);

}  // namespace translator
