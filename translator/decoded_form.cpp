#include "translator/decoded_form.h"

void SetDecodedForm(DPXHeader& header, codec::RgbLayout layout) {
  DPXImageElementHeader& e = header.imageInfo.imageElement[0];
  e.descriptor = 50;  // red, green, blue
  if (layout == codec::RgbLayout::k16Bit) {
    e.bitDepth = 16;
    e.packing = 0;
    e.referenceHighDataCode = 65535;
  } else {
    e.bitDepth = 10;
    e.packing = 1;  // filled to 32-bit words, method A
    e.referenceHighDataCode = 1023;
  }
}
