#include "dpx/movie_header.h"

#include <cmath>
#include <limits>

#include "dpx/codec_description.h"
#include "dpx/header_template.h"
#include "dpx/text_field.h"

#ifndef MOV2DPX_VERSION
#error "MOV2DPX_VERSION is set by the build"
#endif

namespace dpx {
namespace {

// A movie's colour codes (the numbering of ISO/IEC 23001-8, which QuickTime's nclc shares) and the
// DPX codes that name the same thing; ffmpeg's DPX reader maps each DPX code back to the movie's.
struct CodeMap {
  std::uint16_t movie;
  DPX_U8 dpx;
};

constexpr CodeMap kTransfers[] = {
    {1, 6},   // ITU-R BT.709
    {5, 10},  // ITU-R BT.470 System B, G: PAL composite video
    {6, 8},   // SMPTE 170M: ITU-R 601 system M (525 lines)
    {8, 2},   // linear
};

constexpr CodeMap kPrimaries[] = {
    {1, 6},  // ITU-R BT.709
    {5, 7},  // EBU 3213 (ITU-R 601 system B or G, 625 lines)
    {6, 8},  // SMPTE C (ITU-R 601 system M, 525 lines)
};

template <std::size_t N>
DPX_U8 lookUp(const CodeMap (&table)[N], std::uint16_t code) {
  for (const CodeMap& row : table) {
    if (row.movie == code) return row.dpx;
  }
  return 0;
}

// The field displayed first: 1 the upper field, 2 the lower one, 0 unknown.
DPX_U8 firstFieldOf(std::uint8_t fieldOrder) {
  switch (fieldOrder) {
    case 1:
    case 14:
      return 1;
    case 6:
    case 9:
      return 2;
    default:
      return 0;
  }
}

void describeElement(DPXImageElementHeader& e, const std::optional<SampleForm>& form, DPX_U32 width) {
  if (!form) {
    // The bytes are the codec's own: components, depth and packing undefined, which every DPX
    // reader refuses rather than showing the bytes as a picture.
    e.descriptor = kUndefinedU8;
    e.bitDepth = kUndefinedU8;
    e.packing = kUndefinedU16;
    return;
  }
  e.descriptor = form->descriptor;
  e.bitDepth = form->bitDepth;
  e.packing = form->packing;
  e.referenceHighDataCode = form->bitDepth >= 32 ? kUndefinedU32 : (DPX_U32{1} << form->bitDepth) - 1;
  e.lineEndPadding = LineEndPadding(*form, width);
}

}  // namespace

const std::string& CreatorName() {
  static const std::string name = std::string("mov2dpx ") + MOV2DPX_VERSION;
  return name;
}

DPX_U8 TransferCharacteristicOf(std::uint16_t transfer) { return lookUp(kTransfers, transfer); }

DPX_U8 ColorimetricOf(std::uint16_t primaries) { return lookUp(kPrimaries, primaries); }

DPXHeader MakeMovieHeader(const VideoFacts& facts, const std::optional<SampleForm>& form) {
  DPXHeader h = MakeHeaderTemplate(facts.width, facts.height);
  CopyDPXText(h.fileInfo.creator, CreatorName());

  DPXImageElementHeader& e = h.imageInfo.imageElement[0];
  describeElement(e, form, facts.width);
  if (facts.colour) {
    e.transferCharacteristic = TransferCharacteristicOf(facts.colour->transfer);
    e.colorimetricSpec = ColorimetricOf(facts.colour->primaries);
  }
  // Pictures no QuickTime codec stores (decoded 12-bit or RGBA ones) name none. The depth where the
  // codec's frames depend on it, and the fiel of interlaced frames, whose stored order the field
  // number below cannot tell, follow the codec.
  if (facts.codec != 0) {
    RecordedVideo recorded{facts.codec};
    if (facts.codec == FourCC("raw ") && facts.depth != 0 && facts.depth != 24) recorded.depth = facts.depth;
    if (facts.fieldCount == 2) {
      recorded.fieldCount = facts.fieldCount;
      recorded.fieldOrder = facts.fieldOrder;
    }
    WriteCodecDescription(e, recorded);
  }

  CopyDPXText(h.sourceInfo.sourceFilename, facts.sourceName);
  h.sourceInfo.hPixelAspect = facts.pixelAspectH;
  h.sourceInfo.vPixelAspect = facts.pixelAspectV;

  if (facts.frameRate && std::isfinite(*facts.frameRate) && *facts.frameRate > 0 &&
      *facts.frameRate <= std::numeric_limits<DPX_R32>::max()) {
    h.filmInfo.frameRate = static_cast<DPX_R32>(*facts.frameRate);
    h.videoInfo.tSampleRate = static_cast<DPX_R32>(*facts.frameRate);
  }
  const bool interlaced = facts.fieldCount == 2;
  h.videoInfo.interlace = interlaced ? 1 : 0;
  h.videoInfo.fieldNum = interlaced ? firstFieldOf(facts.fieldOrder) : 0;
  return h;
}

}  // namespace dpx
