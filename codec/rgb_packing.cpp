#include "codec/rgb_packing.h"

namespace codec {
namespace {

inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

void PackRow(RgbLayout layout, const PlanarRow& row, std::size_t pixels, std::uint8_t* out) {
  if (layout == RgbLayout::k10BitMethodA) {
    // Components above 10 bits cannot come from a 10-bit conversion; the mask keeps a stray bit
    // from spilling into the next component all the same.
    for (std::size_t x = 0; x < pixels; ++x) {
      const std::uint32_t word = (static_cast<std::uint32_t>(row.r[x] & 0x3FF) << 22) |
                                 (static_cast<std::uint32_t>(row.g[x] & 0x3FF) << 12) |
                                 (static_cast<std::uint32_t>(row.b[x] & 0x3FF) << 2);
      StoreBE32(out + 4 * x, word);
    }
    return;
  }
  for (std::size_t x = 0; x < pixels; ++x) {
    StoreBE16(out + 6 * x, row.r[x]);
    StoreBE16(out + 6 * x + 2, row.g[x]);
    StoreBE16(out + 6 * x + 4, row.b[x]);
  }
}

}  // namespace codec
