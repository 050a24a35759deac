#include "translator/decoded_form.h"

#include "dpx/sample_form.h"
#include "platform/quicktime/core/types.h"

namespace {

constexpr DPX_U8 kColorimetricBt709 = 6;
constexpr DPX_U8 kColorimetricBt601Of625Lines = 7;
constexpr DPX_U8 kColorimetricBt601Of525Lines = 8;

}  // namespace

DecodedPictures DecodedPicturesOf(codec::RgbLayout layout) {
  using codec::RgbLayout;
  const auto be = dpx::ByteOrder::bigEndian;
  switch (layout) {
    case RgbLayout::k10BitMethodA:
      // R10k, not r10k: the two tags name different word layouts to ffmpeg, and R10k's is method
      // A's, so a movie rewrapped from these files decodes to the same pictures.
      return {dpx::kDecodedRgbForm, qt::FOUR_CHAR_CODE("R10k")};
    case RgbLayout::k16Bit:
      return {*dpx::SampleFormOf(qt::FOUR_CHAR_CODE("b48r"), 0), qt::FOUR_CHAR_CODE("b48r")};
    case RgbLayout::k12BitMethodA:
      return {{dpx::kDescriptorRGB, 12, dpx::kFilledMethodA, be, 6, 1}, 0};
    case RgbLayout::k10BitRgbaMethodA:
      // Its rows are not whole words per pixel (codec::RowBytes gives them); none is padded.
      return {{dpx::kDescriptorRGBA, 10, dpx::kFilledMethodA, be, 0, 1}, 0};
    case RgbLayout::k12BitRgbaMethodA:
      return {{dpx::kDescriptorRGBA, 12, dpx::kFilledMethodA, be, 8, 1}, 0};
    case RgbLayout::k16BitRgba:
      return {{dpx::kDescriptorRGBA, 16, dpx::kPacked, be, 8, 1}, 0};
  }
  return {};
}

void SetPlainElementForm(DPXHeader& header, codec::RgbLayout layout) {
  if (layout == codec::RgbLayout::k10BitMethodA) return;
  const dpx::SampleForm form = DecodedPicturesOf(layout).form;
  DPXImageElementHeader& e = header.imageInfo.imageElement[0];
  e.descriptor = form.descriptor;
  e.bitDepth = form.bitDepth;
  e.packing = form.packing;
  e.referenceHighDataCode = (DPX_U32{1} << form.bitDepth) - 1;
}

void RecordMatrixChoice(DPXHeader& header, codec::MatrixChoice matrix) {
  DPXImageElementHeader& e = header.imageInfo.imageElement[0];
  switch (matrix) {
    case codec::MatrixChoice::kBt709:
      e.colorimetricSpec = kColorimetricBt709;
      return;
    case codec::MatrixChoice::kBt601:
      e.colorimetricSpec =
          header.imageInfo.numLines == 576 ? kColorimetricBt601Of625Lines : kColorimetricBt601Of525Lines;
      return;
    case codec::MatrixChoice::kBt2020:
    case codec::MatrixChoice::kAuto:
      return;
  }
}
