// Which DPX image element describes a movie's stored samples: for each uncompressed codec whose
// bytes a DPX form describes exactly, the descriptor, bit depth, packing, word order and row padding
// that make a DPX reader decode the movie's own pixels from the unchanged sample bytes. A codec
// without a form (compressed codecs, and uncompressed ones laid out in a way DPX cannot name)
// gives files that are not readable as images. The same table gives the bytes of a whole frame of
// every uncompressed codec, with a form or without, by which a short sample is told.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/dpx/byte_order.h"

namespace dpx {

// A four-character code from its four characters, most significant first.
constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}

// DPX descriptors used here.
inline constexpr DPX_U8 kDescriptorLuma = 6;
inline constexpr DPX_U8 kDescriptorRGB = 50;
inline constexpr DPX_U8 kDescriptorRGBA = 51;
inline constexpr DPX_U8 kDescriptorABGR = 52;
inline constexpr DPX_U8 kDescriptorCbYCrY = 100;  // 4:2:2
inline constexpr DPX_U8 kDescriptorCbYCrA = 103;  // 4:4:4 with alpha

// DPX packings.
inline constexpr DPX_U16 kPacked = 0;
inline constexpr DPX_U16 kFilledMethodA = 1;  // three 10-bit components in a 32-bit word, padding bits at the bottom
inline constexpr DPX_U16 kFilledMethodB = 2;  // the same with the padding bits at the top

struct SampleForm {
  DPX_U8 descriptor = kDescriptorRGB;
  DPX_U8 bitDepth = 10;
  DPX_U16 packing = kFilledMethodA;
  // Order of the bytes of the codec's words. A big-endian form still follows a movie whose sample
  // description marks its samples little-endian; a little-endian form is little-endian always.
  ByteOrder wordOrder = ByteOrder::bigEndian;
  std::uint32_t bytesPerPixel = 4;
  // Each stored row is padded to a multiple of this many bytes.
  std::uint32_t rowAlignment = 1;

  friend bool operator==(const SampleForm&, const SampleForm&) = default;
};

struct CodecForm {
  std::uint32_t codec = 0;  // the sample description's compressor type
  std::int16_t depth = 0;   // the description's depth the row needs, 0 for any
  SampleForm form;
};

// The form of a decoded frame, which any DPX reader takes: 10-bit RGB filled to 32-bit words
// (method A), big-endian, rows without padding.
inline constexpr SampleForm kDecodedRgbForm{};

// Every codec with a DPX form, one row each, in the order a form is looked up.
std::span<const CodecForm> CodecForms();

// The form of the samples of a codec at a depth; none when DPX cannot describe them.
std::optional<SampleForm> SampleFormOf(std::uint32_t codec, std::int16_t depth);

// Padding bytes at the end of each stored row of a frame `width` pixels wide.
DPX_U32 LineEndPadding(const SampleForm& form, DPX_U32 width);

// Bytes of one stored frame of width x height pixels in the form; a size past 64 bits, which no
// sample reaches, as the largest 64-bit number.
std::uint64_t PayloadSize(const SampleForm& form, DPX_U32 width, DPX_U32 height);

// Bytes of one whole frame of an uncompressed codec at a depth, rows padded as the codec pads them,
// whether or not DPX has a form for it; none for a codec whose frames vary in size (compressed) or
// that is not known here.
std::optional<std::uint64_t> CodecPayloadSize(std::uint32_t codec, std::int16_t depth, DPX_U32 width, DPX_U32 height);

// The form in words, for people: "10-bit RGB, filled to 32-bit words (method B), big-endian".
std::string DescribeSampleForm(const SampleForm& form);

// A four-character code as text, unprintable bytes as '?'.
std::string FourCCText(std::uint32_t code);

}  // namespace dpx
