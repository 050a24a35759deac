// Small pictures of frames for a report: an RGB picture, as the decoders give it or as a 10-bit RGB
// movie stores it, scaled down and encoded as PNG or JPEG.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mov2dpx/codec/frame_decoder.h"

namespace codec {

enum class ThumbnailFormat : std::uint8_t { kPng, kJpeg };

// A picture in one of the decoders' layouts, rows top to bottom without padding.
struct RgbPicture {
  std::span<const std::uint8_t> pixels;  // width x height x BytesPerPixel(layout) bytes
  std::int32_t width = 0;
  std::int32_t height = 0;
  RgbLayout layout = RgbLayout::k10BitMethodA;
};

class ThumbnailMaker {
 public:
  virtual ~ThumbnailMaker() = default;
  // The picture scaled to `width` pixels wide (its aspect kept, never enlarged) and encoded; empty
  // with the reason in *why when it cannot be made.
  virtual std::vector<std::uint8_t> make(const RgbPicture& picture, std::int32_t width, ThumbnailFormat format,
                                         std::string* why) const = 0;
};

}  // namespace codec
