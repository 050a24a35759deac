// What a movie's first decoded picture tells that its description may not: the bits per component
// it is decoded at, and whether it carries alpha.
#pragma once

#include <optional>

#include "codec/frame_decoder.h"
#include "movie/MyMovie.h"

namespace translator {

struct FirstPicture {
  int bits = 0;  // 0: the decoder did not say
  bool alpha = false;
};

// Decodes the movie's first picture (up to 32 samples, for codecs whose pictures come out late) on
// the calling thread; none when no picture comes out.
std::optional<FirstPicture> DecodeFirstPicture(MyMovie& movie, const codec::DecoderFactory& decoders);

}  // namespace translator
