// What decoded pictures are, for their header: the DPX form of the layout the decoder writes, and
// the QuickTime codec whose samples are the same bytes.
#pragma once

#include "codec/frame_decoder.h"
#include "translator/movie_header.h"

// 10-bit RGB filled to 32-bit words (method A) as r10k stores it; 16-bit RGB as b48r does; both
// big-endian, rows without padding.
DecodedPictures DecodedPicturesOf(codec::RgbLayout layout);

// The plain template's image element says 10-bit RGB method A; for 16-bit pictures it is set to
// say what the bytes after it are.
void SetPlainElementForm(DPXHeader& header, codec::RgbLayout layout);
