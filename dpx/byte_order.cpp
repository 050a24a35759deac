// The eight DPX byte-order functions.
#include <cstring>

#include "dpx/DPXHeader.h"
#include "platform/foundation/byte_order.h"

namespace {

void flip(DPX_U16& v) { v = ns::SwapBytes16(v); }

void flip(DPX_U32& v) { v = ns::SwapBytes32(v); }

// R32 fields are reversed as bit patterns: converting them as numbers would alter NaNs such as the
// all-bits-set "undefined" marker.
void flip(DPX_R32& v) {
  DPX_U32 bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = ns::SwapBytes32(bits);
  std::memcpy(&v, &bits, sizeof bits);
}

template <typename... Fields>
void flipAll(Fields&... fields) {
  (flip(fields), ...);
}

}  // namespace

extern "C" {

void FlipDPXFileInfoHeaderEndians(DPXFileInfoHeader* h) {
  flipAll(h->magicNumber, h->imageDataOffset, h->fileSize, h->dittoKey, h->genericHeaderLength,
          h->industryHeaderLength, h->userHeaderLength, h->encryptionKey);
}

void FlipDPXImageInfoHeaderEndians(DPXImageInfoHeader* h) {
  flipAll(h->orientation, h->numImageElements, h->pixelsPerLine, h->numLines);
}

void FlipDPXImageElementHeaderEndians(DPXImageElementHeader* e) {
  flipAll(e->dataSign, e->referenceLowDataCode, e->referenceLowQuantity, e->referenceHighDataCode,
          e->referenceHighQuantity, e->packing, e->encoding, e->offset, e->lineEndPadding, e->imageEndPadding);
}

void FlipDPXImageSourceInfoHeaderEndians(DPXImageSourceInfoHeader* h) {
  flipAll(h->xOffset, h->yOffset, h->xCenter, h->yCenter, h->xOrigSize, h->yOrigSize, h->borderXL, h->borderXR,
          h->borderYT, h->borderYB, h->hPixelAspect, h->vPixelAspect, h->xScannedSize, h->yScannedSize);
}

void FlipDPXFilmInfoHeaderEndians(DPXFilmInfoHeader* h) {
  flipAll(h->framePosition, h->sequenceLength, h->heldCount, h->frameRate, h->shutterAngle);
}

void FlipDPXVideoInfoHeaderEndians(DPXVideoInfoHeader* h) {
  flipAll(h->timeCode, h->userBits, h->hSampleRate, h->vSampleRate, h->tSampleRate, h->timeOffset, h->gamma,
          h->blackLevel, h->blackGain, h->breakpoint, h->whiteLevel, h->integrationTime);
}

void FlipDPXHeaderEndianness(DPXHeader* header) {
  FlipDPXFileInfoHeaderEndians(&header->fileInfo);
  FlipDPXImageInfoHeaderEndians(&header->imageInfo);
  // Read after its own conversion: correct for a header coming into host order; for one leaving it,
  // a count of 1 to 8 reads 256 or more and so every element is converted.
  const unsigned n = header->imageInfo.numImageElements;
  const unsigned m = n < kDPXMaxImageElements ? n : kDPXMaxImageElements;
  for (unsigned e = 0; e < m; ++e) FlipDPXImageElementHeaderEndians(&header->imageInfo.imageElement[e]);
  FlipDPXImageSourceInfoHeaderEndians(&header->sourceInfo);
  FlipDPXFilmInfoHeaderEndians(&header->filmInfo);
  FlipDPXVideoInfoHeaderEndians(&header->videoInfo);
}

void FixDPXHeaderEndianness(DPXHeader* header) {
  if (header->fileInfo.magicNumber == kDPXMagicNumberSwapped) FlipDPXHeaderEndianness(header);
}

}  // extern "C"
