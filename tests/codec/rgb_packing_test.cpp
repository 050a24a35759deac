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

// Two pixels in each of the other layouts, with the row's size: 12 bits from the top of 16-bit
// words; with alpha, four components a pixel (at 10 bits running on across the words, the row's
// last word filled with zero bits).
TEST(RgbPacking, TwelveBitAndAlphaLayouts) {
  struct Case {
    codec::RgbLayout layout;
    std::uint16_t r[2], g[2], b[2], a[2];
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {codec::RgbLayout::k12BitMethodA, {0xFFF, 0x001}, {0x123, 0}, {0x800, 0x00F}, {},
       {0xFF, 0xF0, 0x12, 0x30, 0x80, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0xF0}},
      {codec::RgbLayout::k12BitRgbaMethodA, {0xFFF, 0x001}, {0x123, 0}, {0x800, 0x00F}, {0xABC, 0xFFF},
       {0xFF, 0xF0, 0x12, 0x30, 0x80, 0x00, 0xAB, 0xC0, 0x00, 0x10, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0xF0}},
      {codec::RgbLayout::k16BitRgba, {0x1234, 0}, {0x5678, 0}, {0x9ABC, 0}, {0xDEF0, 0xFFFF},
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      // Words: R0 G0 B0, A0 R1 G1, B1 A1 and a component of zero bits.
      {codec::RgbLayout::k10BitRgbaMethodA, {1023, 1}, {0, 2}, {1023, 3}, {512, 1023},
       {0xFF, 0xC0, 0x0F, 0xFC, 0x80, 0x00, 0x10, 0x08, 0x00, 0xFF, 0xF0, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    ASSERT_EQ(codec::RowBytes(c.layout, 2), c.bytes.size());
    std::vector<std::uint8_t> out(c.bytes.size(), 0xEE);
    codec::PackRow(c.layout, {c.r, c.g, c.b, c.a}, 2, out.data());
    EXPECT_EQ(out, c.bytes);
  }
  EXPECT_EQ(codec::RowBytes(codec::RgbLayout::k10BitRgbaMethodA, 3), 16u);
  EXPECT_EQ(codec::RowBytes(codec::RgbLayout::k10BitMethodA, 3), 12u);
}

}  // namespace
