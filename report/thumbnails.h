// Thumbnails of a movie's frames for the report's page: the frames decoded by the build's decoders
// through the codec interface (copied codecs such as r10k are read by the same decoders), scaled to
// about 240 pixels wide and encoded by a codec::ThumbnailMaker: the codec library's, or, while it
// makes none, this layer's own, which averages the pixels each one covers and writes PNG by libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/thumbnail_maker.h"
#include "report/html_report.h"

namespace report {

inline constexpr int kThumbnailWidth = 240;

// One frame to show: its media sample (stored order) and its caption.
struct ThumbnailFrame {
  std::int32_t sample = 0;
  std::string label;
};

// The frames' thumbnails in the order asked (a frame that does not decode is left out, its reason
// in *problem); none and *problem when the movie cannot be read or decoded at all. Codecs whose
// pictures need the ones before them are decoded from the first sample up to the last one asked.
std::vector<Thumbnail> MovieThumbnails(const std::string& moviePath, const std::vector<ThumbnailFrame>& frames,
                                       const codec::DecoderFactory& decoders, const codec::ThumbnailMaker& maker,
                                       std::string* problem);

// The size a picture is scaled to: `width` wide (never enlarged), its height in proportion, at least 1.
void ThumbnailSize(std::int32_t width, std::int32_t height, std::int32_t toWidth, std::int32_t* w, std::int32_t* h);

// Thumbnails by box filter (each pixel the mean of those it covers) written as 8-bit RGB PNG by
// libpng; JPEG is not made.
class PngThumbnailMaker : public codec::ThumbnailMaker {
 public:
  std::vector<std::uint8_t> make(const codec::RgbPicture& picture, std::int32_t width, codec::ThumbnailFormat format,
                                 std::string* why) const override;
};

}  // namespace report
