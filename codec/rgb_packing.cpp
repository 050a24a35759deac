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
  switch (layout) {
    case RgbLayout::k10BitMethodA:
      // Components above 10 bits cannot come from a 10-bit conversion; the mask keeps a stray bit
      // from spilling into the next component all the same.
      for (std::size_t x = 0; x < pixels; ++x) {
        const std::uint32_t word = (static_cast<std::uint32_t>(row.r[x] & 0x3FF) << 22) |
                                   (static_cast<std::uint32_t>(row.g[x] & 0x3FF) << 12) |
                                   (static_cast<std::uint32_t>(row.b[x] & 0x3FF) << 2);
        StoreBE32(out + 4 * x, word);
      }
      return;
    case RgbLayout::k10BitRgbaMethodA: {
      // The components run on from pixel to pixel, three to a word.
      std::uint32_t word = 0;
      int filled = 0;
      std::uint8_t* at = out;
      auto put = [&](std::uint16_t v) {
        word |= static_cast<std::uint32_t>(v & 0x3FF) << (22 - 10 * filled);
        if (++filled == 3) {
          StoreBE32(at, word);
          at += 4;
          word = 0;
          filled = 0;
        }
      };
      for (std::size_t x = 0; x < pixels; ++x) {
        put(row.r[x]);
        put(row.g[x]);
        put(row.b[x]);
        put(row.a[x]);
      }
      if (filled > 0) StoreBE32(at, word);
      return;
    }
    case RgbLayout::k12BitMethodA:
    case RgbLayout::k12BitRgbaMethodA:
    case RgbLayout::k16Bit:
    case RgbLayout::k16BitRgba: {
      const int shift = BitsOf(layout) == 12 ? 4 : 0;
      const std::size_t components = HasAlpha(layout) ? 4 : 3;
      for (std::size_t x = 0; x < pixels; ++x) {
        std::uint8_t* p = out + 2 * components * x;
        StoreBE16(p, static_cast<std::uint16_t>(row.r[x] << shift));
        StoreBE16(p + 2, static_cast<std::uint16_t>(row.g[x] << shift));
        StoreBE16(p + 4, static_cast<std::uint16_t>(row.b[x] << shift));
        if (components == 4) StoreBE16(p + 6, static_cast<std::uint16_t>(row.a[x] << shift));
      }
      return;
    }
  }
}

}  // namespace codec
