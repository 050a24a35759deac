#include "translator/decoded_form.h"

#include "platform/quicktime/core/types.h"

DecodedPictures DecodedPicturesOf(codec::RgbLayout layout) {
  if (layout == codec::RgbLayout::k10BitMethodA) return {dpx::kDecodedRgbForm, qt::FOUR_CHAR_CODE("r10k")};
  dpx::SampleForm form;
  form.descriptor = dpx::kDescriptorRGB;
  form.bitDepth = 16;
  form.packing = dpx::kPacked;
  form.wordOrder = dpx::ByteOrder::bigEndian;
  form.bytesPerPixel = 6;
  return {form, qt::FOUR_CHAR_CODE("b48r")};
}

void SetPlainElementForm(DPXHeader& header, codec::RgbLayout layout) {
  if (layout != codec::RgbLayout::k16Bit) return;
  DPXImageElementHeader& e = header.imageInfo.imageElement[0];
  e.bitDepth = 16;
  e.packing = dpx::kPacked;
  e.referenceHighDataCode = 65535;
}
