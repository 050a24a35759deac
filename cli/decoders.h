// The decoders of this build of the command: FFmpeg's, from the codec library loaded on first use,
// or none when it was built without them (MOV2DPX_DECODE off).
#pragma once

#include <string>

#include "codec/frame_decoder.h"
#include "codec/sound_decoder.h"
#include "codec/thumbnail_maker.h"

namespace cli {

// The build's decoders, loaded on the first call (FFmpeg's own messages silenced: the command shows
// why a frame fails in its own words), or null with the reason in *why: this build has none, or
// the codec library is missing or cannot be loaded. They stay valid until the process ends.
const codec::DecoderFactory* Decoders(std::string* why);
// The same library's sound decoders (AAC and the like), for a movie whose sound is compressed.
const codec::SoundDecoderFactory* SoundDecoders(std::string* why);

// The codec library's maker of thumbnails, once Decoders() has loaded it; null when it makes none
// (or this build has no decoders).
const codec::ThumbnailMaker* CodecThumbnailMaker();

}  // namespace cli
