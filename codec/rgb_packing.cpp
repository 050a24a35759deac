#include "codec/rgb_packing.h"

#include <bit>
#include <cstring>

namespace codec {
namespace {

// The words in big-endian order, stored with memcpy through pointers that alias nothing else, so
// that the compiler turns each row's loop into vector instructions: byte-by-byte stores through a
// uint8_t pointer, which may alias the rows read, kept it to one pixel at a time, nearly three
// times slower.
inline std::uint32_t BigEndian32(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
  return v;
}

inline std::uint16_t BigEndian16(std::uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
  return v;
}

inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  const std::uint32_t be = BigEndian32(v);
  std::memcpy(p, &be, sizeof be);
}

inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
  const std::uint16_t be = BigEndian16(v);
  std::memcpy(p, &be, sizeof be);
}

void Pack10(const std::uint16_t* __restrict r, const std::uint16_t* __restrict g, const std::uint16_t* __restrict b,
            std::size_t pixels, std::uint8_t* __restrict out) {
  // Components above 10 bits cannot come from a 10-bit conversion; the mask keeps a stray bit from
  // spilling into the next component all the same.
  for (std::size_t x = 0; x < pixels; ++x) {
    const std::uint32_t word = (static_cast<std::uint32_t>(r[x] & 0x3FF) << 22) |
                               (static_cast<std::uint32_t>(g[x] & 0x3FF) << 12) |
                               (static_cast<std::uint32_t>(b[x] & 0x3FF) << 2);
    StoreBE32(out + 4 * x, word);
  }
}

void Pack16(const std::uint16_t* __restrict r, const std::uint16_t* __restrict g, const std::uint16_t* __restrict b,
            int shift, std::size_t pixels, std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint8_t* p = out + 6 * x;
    StoreBE16(p, static_cast<std::uint16_t>(r[x] << shift));
    StoreBE16(p + 2, static_cast<std::uint16_t>(g[x] << shift));
    StoreBE16(p + 4, static_cast<std::uint16_t>(b[x] << shift));
  }
}

void Pack16Rgba(const std::uint16_t* __restrict r, const std::uint16_t* __restrict g,
                const std::uint16_t* __restrict b, const std::uint16_t* __restrict a, int shift, std::size_t pixels,
                std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint8_t* p = out + 8 * x;
    StoreBE16(p, static_cast<std::uint16_t>(r[x] << shift));
    StoreBE16(p + 2, static_cast<std::uint16_t>(g[x] << shift));
    StoreBE16(p + 4, static_cast<std::uint16_t>(b[x] << shift));
    StoreBE16(p + 6, static_cast<std::uint16_t>(a[x] << shift));
  }
}

}  // namespace

void PackRow(RgbLayout layout, const PlanarRow& row, std::size_t pixels, std::uint8_t* out) {
  switch (layout) {
    case RgbLayout::k10BitMethodA:
      Pack10(row.r, row.g, row.b, pixels, out);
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
    case RgbLayout::k16Bit:
      Pack16(row.r, row.g, row.b, BitsOf(layout) == 12 ? 4 : 0, pixels, out);
      return;
    case RgbLayout::k12BitRgbaMethodA:
    case RgbLayout::k16BitRgba:
      Pack16Rgba(row.r, row.g, row.b, row.a, BitsOf(layout) == 12 ? 4 : 0, pixels, out);
      return;
  }
}

}  // namespace codec
