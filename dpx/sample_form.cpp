#include "dpx/sample_form.h"

#include <array>

namespace dpx {
namespace {

constexpr SampleForm rgb10(DPX_U16 packing, ByteOrder order, std::uint32_t rowAlignment) {
  return {kDescriptorRGB, 10, packing, order, 4, rowAlignment};
}

constexpr SampleForm packed(DPX_U8 descriptor, DPX_U8 bitDepth, std::uint32_t bytesPerPixel,
                            std::uint32_t rowAlignment = 1) {
  return {descriptor, bitDepth, kPacked, ByteOrder::bigEndian, bytesPerPixel, rowAlignment};
}

// Each row was checked by decoding DPX files of the codec's samples in ffmpeg and OpenImageIO and
// comparing the frames with the movie's own decoding. Left out because no DPX form names their
// layout: v210 and v410 (components from the low bits of each word up; DPX fills words from the
// top), v308 (Cr Y Cb), b64a and 32-bit 'raw ' (ARGB), yuvs and yuv2 (Y first), 4:1:1 and 4:2:0.
constexpr std::array<CodecForm, 11> kCodecForms = {{
    // 10-bit RGB in big-endian words, R in the top bits, padding at the bottom.
    {FourCC("R10k"), 0, rgb10(kFilledMethodA, ByteOrder::bigEndian, 1)},
    {FourCC("r10k"), 0, rgb10(kFilledMethodA, ByteOrder::bigEndian, 1)},
    // The same bits with the padding on top; rows padded to 64 pixels.
    {FourCC("r210"), 0, rgb10(kFilledMethodB, ByteOrder::bigEndian, 256)},
    // Avid's 10-bit RGB: R10k's bits in little-endian words, rows padded to 64 pixels.
    {FourCC("AVrp"), 0, rgb10(kFilledMethodA, ByteOrder::littleEndian, 256)},
    {FourCC("b48r"), 0, packed(kDescriptorRGB, 16, 6)},
    {FourCC("b16g"), 0, packed(kDescriptorLuma, 16, 2)},
    // 8-bit RGB; rows padded to a 16-bit boundary.
    {FourCC("raw "), 24, packed(kDescriptorRGB, 8, 3, 2)},
    {FourCC("RGBA"), 0, packed(kDescriptorRGBA, 8, 4)},
    {FourCC("ABGR"), 0, packed(kDescriptorABGR, 8, 4)},
    // 8-bit 4:2:2 Cb Y Cr Y; a row holds whole pixel pairs.
    {FourCC("2vuy"), 0, packed(kDescriptorCbYCrY, 8, 2, 4)},
    {FourCC("v408"), 0, packed(kDescriptorCbYCrA, 8, 4)},
}};

std::uint64_t rowBytes(const SampleForm& form, DPX_U32 width) {
  const std::uint64_t bytes = std::uint64_t{width} * form.bytesPerPixel;
  const std::uint64_t a = form.rowAlignment == 0 ? 1 : form.rowAlignment;
  return (bytes + a - 1) / a * a;
}

const char* descriptorName(DPX_U8 d) {
  switch (d) {
    case kDescriptorLuma:
      return "luma";
    case kDescriptorRGB:
      return "RGB";
    case kDescriptorRGBA:
      return "RGBA";
    case kDescriptorABGR:
      return "ABGR";
    case kDescriptorCbYCrY:
      return "CbYCrY 4:2:2";
    case kDescriptorCbYCrA:
      return "CbYCrA 4:4:4:4";
    default:
      return "user-defined";
  }
}

const char* packingName(DPX_U16 p) {
  switch (p) {
    case kPacked:
      return "packed";
    case kFilledMethodA:
      return "filled to 32-bit words (method A)";
    case kFilledMethodB:
      return "filled to 32-bit words (method B)";
    default:
      return "undefined packing";
  }
}

}  // namespace

std::span<const CodecForm> CodecForms() { return kCodecForms; }

std::optional<SampleForm> SampleFormOf(std::uint32_t codec, std::int16_t depth) {
  for (const CodecForm& row : kCodecForms) {
    if (row.codec == codec && (row.depth == 0 || row.depth == depth)) return row.form;
  }
  return std::nullopt;
}

DPX_U32 LineEndPadding(const SampleForm& form, DPX_U32 width) {
  return static_cast<DPX_U32>(rowBytes(form, width) - std::uint64_t{width} * form.bytesPerPixel);
}

std::uint64_t PayloadSize(const SampleForm& form, DPX_U32 width, DPX_U32 height) {
  return rowBytes(form, width) * height;
}

std::string DescribeSampleForm(const SampleForm& form) {
  std::string text =
      std::to_string(form.bitDepth) + "-bit " + descriptorName(form.descriptor) + ", " + packingName(form.packing);
  if (form.bitDepth > 8) text += form.wordOrder == ByteOrder::littleEndian ? ", little-endian" : ", big-endian";
  return text;
}

std::string FourCCText(std::uint32_t code) {
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
    if (c >= 0x20 && c < 0x7F) s[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return s;
}

}  // namespace dpx
