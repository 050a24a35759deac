#include "dpx/form_codec.h"

#include <array>
#include <cstring>

namespace dpx {
namespace {

constexpr std::uint32_t fourCC(const char (&c)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}

std::string fourCCText(std::uint32_t code) {
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
    if (c >= 0x20 && c < 0x7F) s[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return s;
}

// The DPX form of each codec whose samples one describes.
struct Form {
  std::uint32_t codec;
  DPX_U8 descriptor;
  DPX_U8 bitDepth;
  DPX_U16 packing;
  ByteOrder wordOrder;
  std::uint32_t bytesPerPixel;
  std::uint32_t rowAlignment;  // bytes
};

constexpr std::array<Form, 3> kForms = {{
    {fourCC("R10k"), 50, 10, 1, ByteOrder::bigEndian, 4, 1},
    {fourCC("r10k"), 50, 10, 1, ByteOrder::bigEndian, 4, 1},
    {fourCC("r210"), 50, 10, 2, ByteOrder::bigEndian, 4, 256},
}};

std::uint64_t rowBytes(const Form& f, DPX_U32 width) {
  const std::uint64_t bytes = std::uint64_t{width} * f.bytesPerPixel;
  return (bytes + f.rowAlignment - 1) / f.rowAlignment * f.rowAlignment;
}

DPX_U32 lineEndPadding(const Form& f, DPX_U32 width) {
  return static_cast<DPX_U32>(rowBytes(f, width) - std::uint64_t{width} * f.bytesPerPixel);
}

// Codecs whose sample descriptions carry setup data (parameter sets, decoder configuration) that
// the decoder needs before the first sample.
constexpr std::array<std::uint32_t, 9> kNeedsSetup = {fourCC("avc1"), fourCC("avc3"), fourCC("hvc1"),
                                                      fourCC("hev1"), fourCC("mp4v"), fourCC("av01"),
                                                      fourCC("vp09"), fourCC("vp08"), fourCC("dvh1")};

bool marksWordOrder(std::uint32_t codec) { return codec == fourCC("R10k") || codec == fourCC("r10k"); }

const Form* formOf(std::uint32_t codec) {
  for (const Form& f : kForms)
    if (f.codec == codec) return &f;
  return nullptr;
}

std::string describe(const DPXImageElementHeader& e, ByteOrder order) {
  return "descriptor " + std::to_string(e.descriptor) + ", " + std::to_string(e.bitDepth) + "-bit, packing " +
         std::to_string(e.packing) + ", line padding " +
         std::to_string(e.lineEndPadding == 0xFFFFFFFF ? 0 : e.lineEndPadding) + ", " +
         (order == ByteOrder::bigEndian ? "big-endian" : "little-endian");
}

StoredCodec storedAs(const Form& f, const HeaderReading& r) {
  StoredCodec c;
  c.codec = f.codec;
  c.littleEndianWords = f.wordOrder == ByteOrder::bigEndian && r.byteOrder == ByteOrder::littleEndian;
  c.frameBytes = rowBytes(f, r.header.imageInfo.pixelsPerLine) * r.header.imageInfo.numLines;
  c.depth = f.descriptor == 51 || f.descriptor == 52 ? 32 : 24;
  return c;
}

}  // namespace

std::optional<StoredCodec> CodecForForm(const HeaderReading& r, std::string* why) {
  const DPXImageInfoHeader& ii = r.header.imageInfo;
  const DPXImageElementHeader& e = ii.imageElement[0];
  std::string reason;
  if (ii.numImageElements != 1)
    reason = std::to_string(ii.numImageElements) + " image elements";
  else if (e.encoding != 0)
    reason = "run-length encoded image data";
  else if (e.dataSign == 1)
    reason = "signed components";
  if (reason.empty()) {
    const DPX_U32 padding = e.lineEndPadding == 0xFFFFFFFF ? 0 : e.lineEndPadding;
    // A form of the header's own word order first; then R10k, whose words a movie can mark
    // little-endian (DpxE 0) and readers then take so. No other codec's readers look at the mark.
    for (const bool exactOrder : {true, false}) {
      for (const Form& f : kForms) {
        const bool orderFits =
            f.bitDepth <= 8 || f.wordOrder == r.byteOrder || (!exactOrder && marksWordOrder(f.codec));
        if (f.descriptor == e.descriptor && f.bitDepth == e.bitDepth && f.packing == e.packing && orderFits &&
            lineEndPadding(f, ii.pixelsPerLine) == padding)
          return storedAs(f, r);
      }
    }
    reason = describe(e, r.byteOrder);
  }
  if (why) *why = "no QuickTime codec stores these images as they are (" + reason + ")";
  return std::nullopt;
}

std::optional<StoredCodec> CodecNamed(std::uint32_t codec, const HeaderReading& r, std::string* why) {
  for (std::uint32_t c : kNeedsSetup) {
    if (c == codec) {
      if (why)
        *why =
            fourCCText(codec) + " samples need setup data that DPX files do not keep; this codec cannot be rewrapped";
      return std::nullopt;
    }
  }
  if (const Form* f = formOf(codec)) return storedAs(*f, r);
  StoredCodec c;
  c.codec = codec;
  c.littleEndianWords = r.byteOrder == ByteOrder::littleEndian;
  return c;
}

std::optional<std::uint32_t> RecordedCodec(const HeaderReading& r) {
  static constexpr char kPrefix[] = "QuickTime ";
  constexpr std::size_t n = sizeof kPrefix - 1;
  const char* d = r.header.imageInfo.imageElement[0].description;
  if (std::memcmp(d, kPrefix, n) != 0 || d[n + 4] != '\0') return std::nullopt;
  std::uint32_t codec = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(d[n + i]);
    if (c == 0) return std::nullopt;
    codec = (codec << 8) | c;
  }
  return codec;
}

}  // namespace dpx
