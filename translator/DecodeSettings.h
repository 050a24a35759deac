// Our own addition to a translation: frames decoded into RGB images instead of their samples copied.
// Frames that are 10-bit RGB already (r10k, R10k, r210) are still copied as they are.
#pragma once

#include "mov2dpx/codec/frame_decoder.h"

struct DecodeSettings {
  const codec::DecoderFactory* decoders = nullptr;  // none: no decoding; the caller keeps it alive
  // Its depth is the pictures'. A movie whose pictures carry alpha gets the layout's form with
  // alpha (RGBA), unless keepAlpha is off.
  codec::RgbLayout layout = codec::RgbLayout::k10BitMethodA;
  bool keepAlpha = true;
  int threads = 0;  // of each movie's decoder; 0: the cores, up to 8
  // The YCbCr matrix and range; an explicit matrix is also recorded in the header's colorimetric
  // field where DPX has a code for it.
  codec::MatrixChoice matrix = codec::MatrixChoice::kAuto;
  codec::RangeChoice range = codec::RangeChoice::kAuto;
};
