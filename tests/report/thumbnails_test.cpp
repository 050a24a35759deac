// The report's own thumbnail maker: each pixel the mean of the pixels it covers, in either of the
// decoders' layouts, never enlarged, written as a PNG that libpng reads back to the same pixels.
#include "report/thumbnails.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

namespace {

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

Decoded ReadPng(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded d;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return d;
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) return {};
  d.width = image.width;
  d.height = image.height;
  return d;
}

void Put16(std::vector<std::uint8_t>& p, std::size_t pixel, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  const std::uint16_t c[3] = {r, g, b};
  for (int k = 0; k < 3; ++k) {
    p[pixel * 6 + 2 * k] = static_cast<std::uint8_t>(c[k] >> 8);
    p[pixel * 6 + 2 * k + 1] = static_cast<std::uint8_t>(c[k]);
  }
}

}  // namespace

TEST(PngThumbnailMaker, AveragesTheCoveredPixelsInEitherLayout) {
  const report::PngThumbnailMaker maker;
  std::string why;
  // 4x2, 16-bit: the left half red, the right half a blue of two shades; scaled to 2x1.
  std::vector<std::uint8_t> wide(4 * 2 * 6, 0);
  for (std::size_t y = 0; y < 2; ++y) {
    Put16(wide, y * 4 + 0, 0xFFFF, 0, 0);
    Put16(wide, y * 4 + 1, 0xFFFF, 0, 0);
    Put16(wide, y * 4 + 2, 0, 0, 0xFFFF);
    Put16(wide, y * 4 + 3, 0, 0, 0x7FFF);
  }
  const auto png = maker.make({wide, 4, 2, codec::RgbLayout::k16Bit}, 2, codec::ThumbnailFormat::kPng, &why);
  ASSERT_FALSE(png.empty()) << why;
  const Decoded d = ReadPng(png);
  ASSERT_EQ(d.width, 2u);
  ASSERT_EQ(d.height, 1u);
  EXPECT_EQ(d.rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 191}));

  // 10-bit method A words: red 1023, green 0, blue 512, two pixels; asked wider, never enlarged.
  const std::uint32_t word = 1023u << 22 | 0u << 12 | 512u << 2;
  std::vector<std::uint8_t> ten;
  for (int k = 0; k < 2; ++k) {
    for (int shift = 24; shift >= 0; shift -= 8) ten.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  const auto small = maker.make({ten, 2, 1, codec::RgbLayout::k10BitMethodA}, 240, codec::ThumbnailFormat::kPng, &why);
  const Decoded s = ReadPng(small);
  ASSERT_EQ(s.width, 2u);
  EXPECT_EQ(s.rgb, (std::vector<std::uint8_t>{255, 0, 128, 255, 0, 128}));
}

TEST(PngThumbnailMaker, RefusesWhatItCannotMake) {
  const report::PngThumbnailMaker maker;
  const std::vector<std::uint8_t> pixels(6 * 4, 0);
  std::string why;
  EXPECT_TRUE(maker.make({pixels, 2, 2, codec::RgbLayout::k16Bit}, 1, codec::ThumbnailFormat::kJpeg, &why).empty());
  EXPECT_EQ(why, "only PNG thumbnails are made here");
  EXPECT_TRUE(maker.make({pixels, 4, 4, codec::RgbLayout::k16Bit}, 2, codec::ThumbnailFormat::kPng, &why).empty());
  EXPECT_EQ(why, "the picture holds fewer bytes than its size");
}
