#include "dpx/form_codec.h"

#include <array>

#include "dpx/codec_description.h"
#include "dpx/sample_form.h"

namespace dpx {
namespace {

// Codecs whose sample descriptions carry setup data (parameter sets, decoder configuration) that
// the decoder needs before the first sample.
constexpr std::array<std::uint32_t, 9> kNeedsSetup = {FourCC("avc1"), FourCC("avc3"), FourCC("hvc1"),
                                                      FourCC("hev1"), FourCC("mp4v"), FourCC("av01"),
                                                      FourCC("vp09"), FourCC("vp08"), FourCC("dvh1")};

// R10k's readers take its words in the order the movie marks (DpxE); no other codec's readers look
// at the mark, so only R10k is found for words in the other order.
bool marksWordOrder(std::uint32_t codec) { return codec == FourCC("R10k") || codec == FourCC("r10k"); }

std::string describe(const DPXImageElementHeader& e, ByteOrder order) {
  return "descriptor " + std::to_string(e.descriptor) + ", " + std::to_string(e.bitDepth) + "-bit, packing " +
         std::to_string(e.packing) + ", line padding " + std::to_string(LineEndPaddingOf(e)) + ", " +
         (order == ByteOrder::bigEndian ? "big-endian" : "little-endian");
}

StoredCodec storedAs(const CodecForm& row, const HeaderReading& r) {
  StoredCodec c;
  c.codec = row.codec;
  c.littleEndianWords =
      row.form.bitDepth > 8 && row.form.wordOrder == ByteOrder::bigEndian && r.byteOrder == ByteOrder::littleEndian;
  c.frameBytes = PayloadSize(row.form, r.header.imageInfo.pixelsPerLine, r.header.imageInfo.numLines);
  const bool alpha = row.form.descriptor == kDescriptorRGBA || row.form.descriptor == kDescriptorABGR ||
                     row.form.descriptor == kDescriptorCbYCrA;
  c.depth = row.depth != 0 ? row.depth : alpha ? 32 : 24;
  return c;
}

// Whether the first image element has the row's form (for one element, unencoded, unsigned).
bool hasForm(const CodecForm& row, const HeaderReading& r) {
  const DPXImageInfoHeader& ii = r.header.imageInfo;
  const DPXImageElementHeader& e = ii.imageElement[0];
  const SampleForm& f = row.form;
  const bool orderFits = f.bitDepth <= 8 || f.wordOrder == r.byteOrder || marksWordOrder(row.codec);
  return f.descriptor == e.descriptor && f.bitDepth == e.bitDepth && f.packing == e.packing && orderFits &&
         LineEndPadding(f, ii.pixelsPerLine) == LineEndPaddingOf(e);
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
    // The first row that fits: R10k before AVrp, whose form little-endian R10k shares at widths
    // of whole 64-pixel rows.
    for (const CodecForm& row : CodecForms())
      if (hasForm(row, r)) return storedAs(row, r);
    reason = describe(e, r.byteOrder);
  }
  if (why) *why = "no QuickTime codec stores these images as they are (" + reason + ")";
  return std::nullopt;
}

std::optional<StoredCodec> CodecNamed(std::uint32_t codec, const HeaderReading& r, std::string* why,
                                      std::int16_t depth) {
  for (std::uint32_t c : kNeedsSetup) {
    if (c == codec) {
      if (why)
        *why =
            FourCCText(codec) + " samples need setup data that DPX files do not keep; this codec cannot be rewrapped";
      return std::nullopt;
    }
  }
  for (const CodecForm& row : CodecForms())
    if (row.codec == codec && (depth == 0 || row.depth == 0 || row.depth == depth)) return storedAs(row, r);
  StoredCodec c;
  c.codec = codec;
  c.littleEndianWords = r.byteOrder == ByteOrder::littleEndian;
  if (depth != 0) c.depth = depth;
  return c;
}

bool HeaderFormFitsCodec(std::uint32_t codec, const HeaderReading& r, std::string* why, std::int16_t depth) {
  bool known = false;
  const DPXImageInfoHeader& ii = r.header.imageInfo;
  const bool plain = ii.numImageElements == 1 && ii.imageElement[0].encoding == 0 && ii.imageElement[0].dataSign != 1;
  for (const CodecForm& row : CodecForms()) {
    // A form of the codec at another depth than the recorded one says nothing of these files.
    if (row.codec != codec || (depth != 0 && row.depth != 0 && row.depth != depth)) continue;
    known = true;
    if (plain && hasForm(row, r)) return true;
  }
  if (!known) return true;
  if (why)
    *why = "its header names the codec " + FourCCText(codec) + ", whose samples are not the image data it describes (" +
           describe(ii.imageElement[0], r.byteOrder) + ")";
  return false;
}

std::optional<std::uint32_t> RecordedCodec(const HeaderReading& r) {
  return ReadCodecDescription(r.header.imageInfo.imageElement[0]);
}

std::optional<RecordedVideo> RecordedVideoOf(const HeaderReading& r) {
  return ReadRecordedVideo(r.header.imageInfo.imageElement[0]);
}

}  // namespace dpx
