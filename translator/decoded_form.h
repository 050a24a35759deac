// What decoded pictures are, for their header: the DPX form of the layout the decoder writes, and
// the QuickTime codec whose samples are the same bytes.
#pragma once

#include "codec/frame_decoder.h"
#include "translator/movie_header.h"

// 10-bit RGB filled to 32-bit words (method A) as R10k stores it; 16-bit RGB as b48r does; 12-bit
// RGB filled to 16-bit words (method A); with alpha, RGBA (descriptor 51) of the same depth and
// packing. All big-endian, rows without padding. The forms no QuickTime codec stores give codec 0.
DecodedPictures DecodedPicturesOf(codec::RgbLayout layout);

// The plain template's image element says 10-bit RGB method A; for other pictures it is set to say
// what the bytes after it are.
void SetPlainElementForm(DPXHeader& header, codec::RgbLayout layout);

// An explicit matrix in the colorimetric field, where DPX has a code for it: BT.709 (6), BT.601
// (8, system M, or 7 for 625-line pictures). BT.2020 has none; the field then stays the movie's.
void RecordMatrixChoice(DPXHeader& header, codec::MatrixChoice matrix);
