// The decoders of this build of the command: FFmpeg's, or none when it was built without them
// (MOV2DPX_DECODE off).
#pragma once

#include <memory>

#include "codec/frame_decoder.h"

namespace cli {

// A new set of the build's decoders, or null. FFmpeg's own messages are silenced (the command shows
// why a frame fails in its own words); making the set twice is harmless.
std::unique_ptr<codec::DecoderFactory> MakeDecoders();

}  // namespace cli
