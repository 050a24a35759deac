// Interleaving planar RGB rows (one 16-bit word per component, host order, as the colour conversion
// gives them) into the pixel layouts of a DPX image element.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/frame_decoder.h"

namespace codec {

struct PlanarRow {
  const std::uint16_t* r = nullptr;
  const std::uint16_t* g = nullptr;
  const std::uint16_t* b = nullptr;
  const std::uint16_t* a = nullptr;  // for the layouts with alpha
};

// Writes `pixels` pixels of the row to out in the layout, from components of BitsOf(layout) bits
// (0..1023, 0..4095 or 0..65535). out holds RowBytes(layout, pixels) bytes.
void PackRow(RgbLayout layout, const PlanarRow& row, std::size_t pixels, std::uint8_t* out);

}  // namespace codec
