/*
 * Packs short rows of separate red, green and blue samples with codec::PackRow and checks the
 * bytes that come out for the 10-bit method A and 16-bit layouts.
 */
#include "codec/rgb_packing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(RgbPacking, MethodAWordsHoldRedGreenBlueFromTheTopBigEndian) {
  struct Case {
    std::uint16_t r, g, b;
    std::uint32_t word;
  };
  const Case cases[] = {
      {1023, 0, 0, 0xFFC00000}, {0, 1023, 0, 0x003FF000},       {0, 0, 1023, 0x00000FFC},
      {1, 2, 3, 0x0040200C},    {1023, 1023, 1023, 0xFFFFFFFC},
  };
  std::vector<std::uint16_t> r, g, b;
  for (const Case& c : cases) {
    r.push_back(c.r);
    g.push_back(c.g);
    b.push_back(c.b);
  }
  std::vector<std::uint8_t> out(4 * r.size());
  codec::PackRow(codec::RgbLayout::k10BitMethodA, {r.data(), g.data(), b.data()}, r.size(), out.data());
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Joined by shifts, so the big-endian check holds on a host of either order; the pixel 1, 2, 3
    // gives 1<<22 | 2<<12 | 3<<2 = 0x0040200C.
    const std::uint32_t word = (std::uint32_t{out[4 * i]} << 24) | (std::uint32_t{out[4 * i + 1]} << 16) |
                               (std::uint32_t{out[4 * i + 2]} << 8) | out[4 * i + 3];
    EXPECT_EQ(word, cases[i].word) << i;
  }
}

TEST(RgbPacking, SixteenBitPixelsAreRedGreenBlueBigEndian) {
  const std::uint16_t r[] = {0x1234, 0xFFFF};
  const std::uint16_t g[] = {0x5678, 0x0000};
  const std::uint16_t b[] = {0x9ABC, 0x0102};
  // Two pixels of three 2-byte samples: 2 * 3 * 2 = 12 bytes.
  std::vector<std::uint8_t> out(12);
  codec::PackRow(codec::RgbLayout::k16Bit, {r, g, b}, 2, out.data());
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x02}));
}

}  // namespace
