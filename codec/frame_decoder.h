// The decoder of a movie's compressed (or non-RGB) video samples: sample bytes in, RGB pictures out,
// laid out as a DPX image element stores them. This is the whole interface the rest of the program
// sees; which library decodes behind it is not its concern, and a build without one has no factory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace codec {

// How a picture's pixels are laid out, rows top to bottom; every word big-endian.
enum class RgbLayout : std::uint8_t {
  // One 32-bit word per pixel: red, green and blue in 10 bits each from the top, two zero bits at
  // the bottom (DPX 10-bit filled to 32-bit words, method A; as R10k stores it).
  k10BitMethodA,
  // Three 16-bit words per pixel, red, green, blue: 12 bits each from the top, four zero bits at the
  // bottom (DPX 12-bit filled to 16-bit words, method A).
  k12BitMethodA,
  // Three 16-bit words per pixel: red, green, blue.
  k16Bit,
  // Red, green, blue, alpha, pixel after pixel, three 10-bit components to a 32-bit word from the
  // top (two zero bits at the bottom); a row ends with its last word, filled with zero bits.
  k10BitRgbaMethodA,
  // Four 16-bit words per pixel, red, green, blue, alpha; 12 bits each from the top.
  k12BitRgbaMethodA,
  // Four 16-bit words per pixel: red, green, blue, alpha.
  k16BitRgba,
};

constexpr bool HasAlpha(RgbLayout layout) {
  return layout == RgbLayout::k10BitRgbaMethodA || layout == RgbLayout::k12BitRgbaMethodA ||
         layout == RgbLayout::k16BitRgba;
}

constexpr int BitsOf(RgbLayout layout) {
  switch (layout) {
    case RgbLayout::k10BitMethodA:
    case RgbLayout::k10BitRgbaMethodA:
      return 10;
    case RgbLayout::k12BitMethodA:
    case RgbLayout::k12BitRgbaMethodA:
      return 12;
    default:
      return 16;
  }
}

// The layout of `bits` (10, 12 or 16) per component, with or without alpha.
constexpr RgbLayout LayoutOf(int bits, bool alpha) {
  if (bits == 10) return alpha ? RgbLayout::k10BitRgbaMethodA : RgbLayout::k10BitMethodA;
  if (bits == 12) return alpha ? RgbLayout::k12BitRgbaMethodA : RgbLayout::k12BitMethodA;
  return alpha ? RgbLayout::k16BitRgba : RgbLayout::k16Bit;
}

// Bytes of one pixel for the layouts whose pixels fill whole words: all but k10BitRgbaMethodA
// (whose components run on across pixels; 0 for it). RowBytes holds for every layout.
constexpr std::size_t BytesPerPixel(RgbLayout layout) {
  if (layout == RgbLayout::k10BitRgbaMethodA) return 0;
  return BitsOf(layout) == 10 ? 4 : (HasAlpha(layout) ? 8 : 6);
}

// Bytes of one row of `width` pixels.
constexpr std::size_t RowBytes(RgbLayout layout, std::size_t width) {
  const std::size_t components = HasAlpha(layout) ? 4 : 3;
  if (BitsOf(layout) == 10) return (width * components + 2) / 3 * 4;
  return width * components * 2;
}

// One extension atom of the video sample description: its type and its payload, as stored.
struct DescriptionExtension {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> payload;
};

// The extension types a decoder may read: the colour tag and the codecs' set-up records.
inline constexpr std::uint32_t kDecoderExtensionTypes[] = {
    0x636F6C72,  // colr
    0x61766343,  // avcC
    0x68766343,  // hvcC
    0x61763143,  // av1C
    0x676C626C,  // glbl
    0x65736473,  // esds
};

// What the movie's video sample description says about its samples.
struct StreamDescription {
  std::uint32_t codecType = 0;  // the description's four-character code, e.g. 0x61706368 (apch)
  std::int32_t width = 0;       // the picture size every written frame has
  std::int32_t height = 0;
  std::int32_t depth = 0;                        // bits per pixel, as the description gives it (raw formats need it)
  std::vector<DescriptionExtension> extensions;  // of kDecoderExtensionTypes, in the order stored
};

// The YCbCr matrix and range pictures are converted to RGB with: kAuto follows the movie (its colr
// tag, then what the stream says, then BT.709 for HD and BT.601 below); a choice overrides that.
enum class MatrixChoice : std::uint8_t { kAuto, kBt601, kBt709, kBt2020 };
enum class RangeChoice : std::uint8_t { kAuto, kLimited, kFull };

// Whether the stream's pictures carry alpha, by its description: a depth of 32 (as QuickTime marks
// ProRes 4444, PNG, Animation and raw RGB with alpha) or a codec that always has it (Hap Alpha,
// b64a, v408).
bool StreamHasAlpha(const StreamDescription& stream);

// Whether the stream's pictures may carry alpha that its description does not tell: CineForm, whose
// description says 24 bits with alpha or without (as ffmpeg writes it); only a decoded picture tells.
bool AlphaToldOnlyByPictures(const StreamDescription& stream);

struct DecoderSettings {
  // With alpha, a picture decoded without it gets an opaque one.
  RgbLayout layout = RgbLayout::k10BitMethodA;
  // Threads of one decoder (its frame threads and the colour conversion); 0: as many as keep one
  // movie's frames coming, the cores up to 8 (more only hold more frames in memory).
  int threads = 0;
  MatrixChoice matrix = MatrixChoice::kAuto;
  RangeChoice range = RangeChoice::kAuto;
  // One picture at a time, from the caller's thread (no frame threads, no conversion thread; up to
  // `threads` slice threads, 1 when 0): a picture of an intra-only codec comes out of the next()
  // after its send(). For a decoder per worker.
  bool onCallingThread = false;
};

// One frame whose outcome is known: its picture, or why it has none.
struct DecodedFrame {
  std::int64_t frame = 0;  // the number its sample was sent with
  // height x RowBytes(layout, width) bytes, valid until the next call on the decoder; empty when the
  // frame failed.
  std::span<const std::uint8_t> picture;
  std::string error;  // why the frame has no picture
  int sourceBits = 0;  // bits per component of the picture as decoded, before its conversion; 0: unknown
  bool sourceAlpha = false;  // the picture as decoded had alpha (whether the layout keeps it or not)
};

// Decodes the samples of one video stream. One decoder serves one stream on one thread at a time;
// decoders share nothing, so each worker of a conversion can own one.
class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  // Hands over the sample of a frame. Samples come in decoding order, their frame numbers rising
  // (numbers whose samples cannot be read are left out). The bytes are copied before it returns.
  virtual void send(std::int64_t frame, std::span<const std::uint8_t> sample) = 0;
  // No more samples follow: the frames still inside the decoder become available to next().
  virtual void finish() = 0;
  // Whether each sample decodes to its picture alone (intra-only codecs), so that any selection of
  // samples can be sent; otherwise every sample from the first must go in, in order.
  virtual bool picturesStandAlone() const = 0;
  // The next frame whose outcome is known, in picture order; none while the decoder waits for more
  // samples, and once every frame sent has come out after finish().
  virtual std::optional<DecodedFrame> next() = 0;
};

class DecoderFactory {
 public:
  virtual ~DecoderFactory() = default;
  // Whether this build can decode samples of the codec type.
  virtual bool canDecode(std::uint32_t codecType) const = 0;
  // A decoder for the stream, or null with the reason in *why.
  virtual std::unique_ptr<FrameDecoder> open(const StreamDescription& stream, const DecoderSettings& settings,
                                             std::string* why) const = 0;
};

}  // namespace codec
