// What a decoder needs to know of a movie's video samples, read from its sample description.
#pragma once

#include "codec/frame_decoder.h"
#include "movie/MyMovie.h"

namespace translator {

// The codec type, picture size, depth and the extensions decoders read (the colour tag, set-up
// records such as avcC), in the order the description stores them.
codec::StreamDescription DecoderStreamOf(const MyMovie& movie);

// Codecs whose samples are 10-bit RGB already: copied as they are even when frames are decoded.
bool StoredAsTenBitRgb(qt::OSType codec);

}  // namespace translator
