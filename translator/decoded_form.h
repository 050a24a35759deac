// The image element of a decoded frame's header: RGB in the layout the decoder writes.
#pragma once

#include "codec/frame_decoder.h"
#include "dpx/DPXHeader.h"

// Element 0 of the template, which already says 10-bit RGB filled to 32-bit words (method A), set for
// the layout: 16-bit pictures are 16-bit components, packed.
void SetDecodedForm(DPXHeader& header, codec::RgbLayout layout);
