/*
 * Pairs a decoder's RGB layout with the header form and codec that describe its bytes, and adapts
 * a template's first image element to 16-bit pictures.
 */
#include "translator/decoded_form.h"

#include "dpx/sample_form.h"
#include "platform/quicktime/core/types.h"

DecodedPictures DecodedPicturesOf(codec::RgbLayout layout) {
  if (layout == codec::RgbLayout::k10BitMethodA) return {dpx::kDecodedRgbForm, qt::FOUR_CHAR_CODE("r10k")};
  return {*dpx::SampleFormOf(qt::FOUR_CHAR_CODE("b48r"), 0), qt::FOUR_CHAR_CODE("b48r")};
}

void SetPlainElementForm(DPXHeader& header, codec::RgbLayout layout) {
  if (layout != codec::RgbLayout::k16Bit) return;
  DPXImageElementHeader& e = header.imageInfo.imageElement[0];
  e.bitDepth = 16;
  e.packing = dpx::kPacked;
  // 65535 is 2^16 - 1, the largest code 16 bits hold.
  e.referenceHighDataCode = 65535;
}
