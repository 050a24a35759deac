/*
 * Turns chosen frames of a movie into small PNG pictures. MovieThumbnails opens the movie and a
 * decoder, feeds it the samples needed, and passes each wanted picture to the maker as 16-bit RGB.
 * PngThumbnailMaker averages blocks of source pixels into an 8-bit picture, which EncodePng
 * compresses into memory. ThumbnailSize serves both the maker and the caller, so the size stated
 * with a thumbnail agrees with the size of its pixels.
 */
#include "report/thumbnails.h"

#include <png.h>

#include <algorithm>
#include <map>
#include <memory>

#include "movie/MyMovie.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/url.h"
#include "translator/decoder_stream.h"

namespace report {
namespace {

// Called by libpng with each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void NoFlush(png_structp) {}

// libpng reports errors by longjmp; the encoder below keeps no C++ object alive across it.
bool EncodePng(const std::vector<std::uint8_t>& rgb8, int width, int height, std::vector<std::uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in any libpng call below returns here with a nonzero value, so this one branch frees
  // both structures. It must come before those calls, and `png` and `info` must not be reassigned
  // between here and a jump, or their values would be indeterminate.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToVector, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Rows are packed at width * 3 bytes with no padding. The cast makes the offset a size_t
    // product, which an int could overflow on a large picture.
    png_write_row(png, const_cast<png_bytep>(rgb8.data() + static_cast<std::size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Half the width is added before dividing to round the height: 1998 x 1080 at 240 wide gives
// (259200 + 999) / 1998 = 130, where plain division would give 129. The product is 64-bit so that
// large sizes do not overflow, and a width of zero or less gives 1 x 1.
void ThumbnailSize(std::int32_t width, std::int32_t height, std::int32_t toWidth, std::int32_t* w, std::int32_t* h) {
  *w = std::clamp(toWidth, 1, std::max(width, 1));
  *h = width > 0 ? std::max(1, static_cast<std::int32_t>((static_cast<std::int64_t>(height) * *w + width / 2) / width))
                 : 1;
}

std::vector<std::uint8_t> PngThumbnailMaker::make(const codec::RgbPicture& picture, std::int32_t toWidth,
                                                  codec::ThumbnailFormat format, std::string* why) const {
  const std::int32_t width = picture.width, height = picture.height;
  const std::size_t bpp = codec::BytesPerPixel(picture.layout);
  if (picture.layout != codec::RgbLayout::k10BitMethodA && picture.layout != codec::RgbLayout::k16Bit) {
    *why = "thumbnails are made of 10-bit or 16-bit RGB pictures only";
    return {};
  }
  if (format != codec::ThumbnailFormat::kPng) {
    *why = "only PNG thumbnails are made here";
    return {};
  }
  // The loops below index the pixels without further checks, so a short buffer has to be refused
  // here.
  if (width <= 0 || height <= 0 || picture.pixels.size() < static_cast<std::size_t>(width) * height * bpp) {
    *why = "the picture holds fewer bytes than its size";
    return {};
  }
  std::int32_t w = 0, h = 0;
  ThumbnailSize(width, height, toWidth, &w, &h);
  // One component of a pixel, scaled to 16 bits.
  auto component = [&](const std::uint8_t* px, int c) -> std::uint32_t {
    // Samples are read high byte first, whatever the machine's own order.
    if (picture.layout == codec::RgbLayout::k16Bit) return static_cast<std::uint32_t>(px[2 * c]) << 8 | px[2 * c + 1];
    const std::uint32_t word = static_cast<std::uint32_t>(px[0]) << 24 | static_cast<std::uint32_t>(px[1]) << 16 |
                               static_cast<std::uint32_t>(px[2]) << 8 | px[3];
    // The three components fill the top 30 bits of the word, at shifts 22, 12 and 2; the lowest
    // two bits are ignored.
    const std::uint32_t ten = (word >> (22 - 10 * c)) & 0x3FFu;
    // Repeating the top bits at the bottom stretches the range fully: 1023 becomes 65472 + 63 =
    // 65535, where a shift alone would leave white slightly dark.
    return ten << 6 | ten >> 4;
  };
  std::vector<std::uint8_t> rgb8(static_cast<std::size_t>(w) * h * 3);
  for (std::int32_t y = 0; y < h; ++y) {
    // Each output row covers source rows y0 up to but not including y1, and the next begins where
    // it ends, so none is skipped or counted twice. Columns work alike: 2048 scaled to 240 gives
    // columns 0 to 7, then 8 to 16.
    const auto y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * height / h);
    const auto y1 = std::max(y0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(y + 1) * height / h));
    for (std::int32_t x = 0; x < w; ++x) {
      const auto x0 = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * width / w);
      const auto x1 = std::max(x0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(x + 1) * width / w));
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::int32_t yy = y0; yy < y1; ++yy) {
        const std::uint8_t* px = picture.pixels.data() + (static_cast<std::size_t>(yy) * width + x0) * bpp;
        for (std::int32_t xx = x0; xx < x1; ++xx, px += bpp) {
          for (int c = 0; c < 3; ++c) sum[c] += component(px, c);
        }
      }
      // Blocks differ in size when the scale is not whole, so the divisor is worked out for each
      // pixel.
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
      std::uint8_t* out = rgb8.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      // 65535 is 255 * 257, so dividing by 257 maps the 16-bit range exactly onto 8 bits, and 128
      // rounds to nearest: a mean of 128 gives 0, 129 gives 1.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] / n + 128) / 257);
    }
  }
  std::vector<std::uint8_t> png;
  if (!EncodePng(rgb8, w, h, &png)) {
    *why = "libpng could not encode it";
    return {};
  }
  return png;
}

std::vector<Thumbnail> MovieThumbnails(const std::string& moviePath, const std::vector<ThumbnailFrame>& frames,
                                       const codec::DecoderFactory& decoders, const codec::ThumbnailMaker& maker,
                                       std::string* problem) {
  std::vector<Thumbnail> out;
  if (frames.empty()) return out;
  if (const auto unreadable = ns::ReadableFileProblem(moviePath)) {
    *problem = *unreadable;
    return out;
  }
  const auto url = ns::NSURL::fileURLWithPath(moviePath);
  auto movie = std::make_unique<MyMovie>();
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr ||
      movie->videoTrack() == nullptr) {
    *problem = "the movie cannot be read";
    return out;
  }
  const codec::StreamDescription stream = translator::DecoderStreamOf(*movie);
  if (!decoders.canDecode(stream.codecType)) {
    *problem = "no decoder in this build reads its codec";
    return out;
  }
  std::string opening;
  const std::unique_ptr<codec::FrameDecoder> decoder =
      decoders.open(stream, {.layout = codec::RgbLayout::k16Bit, .threads = 1}, &opening);
  if (!decoder) {
    *problem = opening;
    return out;
  }
  std::map<std::int32_t, std::vector<std::size_t>> wanted;  // sample -> the requests for it
  // A sample asked for twice is decoded and encoded once, and both requests get the bytes.
  for (std::size_t i = 0; i < frames.size(); ++i) wanted[frames[i].sample].push_back(i);
  // Indexed by request, so the result keeps the order asked whatever order the frames are decoded
  // in.
  std::vector<Thumbnail> made(frames.size());
  auto take = [&](const codec::DecodedFrame& decoded) {
    // Frames decoded only because later ones depend on them are not in the map and are dropped
    // here.
    const auto it = wanted.find(static_cast<std::int32_t>(decoded.frame));
    if (it == wanted.end()) return;
    if (decoded.picture.empty()) {
      *problem = "frame " + std::to_string(decoded.frame) + ": " + decoded.error;
      return;
    }
    // Three components of two bytes make 6 bytes a pixel.
    if (decoded.picture.size() < static_cast<std::size_t>(stream.width) * stream.height * 6) return;
    const codec::RgbPicture picture{decoded.picture, stream.width, stream.height, codec::RgbLayout::k16Bit};
    std::string why;
    std::vector<std::uint8_t> bytes = maker.make(picture, kThumbnailWidth, codec::ThumbnailFormat::kPng, &why);
    if (bytes.empty()) {
      *problem = "frame " + std::to_string(decoded.frame) + ": " + why;
      return;
    }
    for (const std::size_t i : it->second) {
      Thumbnail& t = made[i];
      t.label = frames[i].label;
      t.mimeType = "image/png";
      t.bytes = bytes;
      ThumbnailSize(stream.width, stream.height, kThumbnailWidth, &t.width, &t.height);
    }
  };
  const std::int32_t lastWanted = wanted.rbegin()->first;
  const bool alone = decoder->picturesStandAlone();
  // When pictures stand alone, decoding starts at the first wanted sample and the gaps are
  // skipped; otherwise every sample from 0 is sent.
  for (std::int32_t sample = alone ? wanted.begin()->first : 0; sample <= lastWanted; ++sample) {
    if (alone && !wanted.count(sample)) continue;
    std::uint32_t size = 0;
    const qt::Handle h = movie->pixelDataForFrame(sample, &size);
    // The span must not reach past the handle's memory, so a sample whose stated size exceeds it
    // is not sent.
    if (h != nullptr && h->data() != nullptr && size > 0 && size <= static_cast<std::uint64_t>(qt::GetHandleSize(h))) {
      decoder->send(sample, std::span<const std::uint8_t>(h->data(), size));
    }
    while (const std::optional<codec::DecodedFrame> decoded = decoder->next()) take(*decoded);
  }
  // The decoder may still hold pictures after the last sample; they are collected once it is told
  // that no more will come.
  decoder->finish();
  while (const std::optional<codec::DecodedFrame> decoded = decoder->next()) take(*decoded);
  // Requests that got no picture still have empty bytes and are left out.
  for (Thumbnail& t : made) {
    if (!t.bytes.empty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace report
