/*
 * Converts a picture's alpha samples through a lookup table. The constructor picks a way of
 * reading for the pixel format and fills the table with the result for every source value; row()
 * fetches each sample that way and looks it up. An unreadable format leaves the table empty, so
 * check empty() before calling row(), and give row() only pictures of the constructor's format.
 */
#include "codec/ffmpeg/alpha_plane.h"

#include <bit>
#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace codec::ffmpeg {
namespace {

// A value of `depth` bits as one of `bits` bits.
std::uint16_t Rescaled(unsigned v, int depth, int bits) {
  // Adding half the divisor rounds to nearest: from 10 bits to 8, 512 becomes (512 * 255 + 511) /
  // 1023 = 128.
  if (depth > bits) {
    const unsigned from = (1u << depth) - 1;
    const unsigned to = (1u << bits) - 1;
    return static_cast<std::uint16_t>((std::uint64_t{v} * to + from / 2) / from);
  }
  unsigned out = 0;
  for (int filled = 0; filled < bits; filled += depth) {
    // A negative shift means that fewer bits are still wanted than v has, so only its top ones go
    // in. From 8 bits to 10, 200 gives 800 | 3 = 803.
    const int shift = bits - filled - depth;
    out |= shift >= 0 ? v << shift : v >> -shift;
  }
  return static_cast<std::uint16_t>(out);
}

}  // namespace

AlphaPlane::AlphaPlane(AVPixelFormat format, int bits) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (d == nullptr || (d->flags & AV_PIX_FMT_FLAG_ALPHA) == 0 || (d->flags & AV_PIX_FMT_FLAG_BITSTREAM)) return;
  int depth = 8;  // every palette entry has 8 bits of alpha
  if (d->flags & AV_PIX_FMT_FLAG_PAL) {
    m_reading = Reading::kPalette;
  } else {
    // FFmpeg's descriptors list alpha last.
    m_component = d->nb_components - 1;
    const AVComponentDescriptor& a = d->comp[m_component];
    depth = a.depth;
    // The limit keeps samples within row()'s 16-bit words and the table within 65536 entries.
    if (depth < 1 || depth > 16) return;
    const bool bigEndian = (d->flags & AV_PIX_FMT_FLAG_BE) != 0;
    // Layouts that fit neither shortcut, such as interleaved 16-bit samples, stay kAny and go
    // through FFmpeg's own line reader.
    if (depth == 8 && a.shift == 0) {
      m_reading = Reading::kBytes;
    } else if (depth > 8 && a.shift == 0 && a.step == 2 && bigEndian == (std::endian::native == std::endian::big)) {
      m_reading = Reading::kHostWords;
    }
  }
  m_mask = (1u << depth) - 1;
  m_table.resize(std::size_t{1} << depth);
  for (unsigned v = 0; v <= m_mask; ++v) m_table[v] = Rescaled(v, depth, bits);
}

void AlphaPlane::row(const AVFrame& picture, int y, std::uint16_t* out) const {
  const auto width = static_cast<std::size_t>(picture.width);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  const AVComponentDescriptor& a = d->comp[m_component];
  const std::uint8_t* p = picture.data[a.plane] + static_cast<std::ptrdiff_t>(y) * picture.linesize[a.plane];
  switch (m_reading) {
    case Reading::kPalette: {
      // Each entry is a 32-bit word in host order, alpha in its top byte.
      const std::uint8_t* palette = picture.data[1];
      for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t entry = 0;
        std::memcpy(&entry, palette + 4 * std::size_t{p[x]}, sizeof entry);
        out[x] = m_table[entry >> 24];
      }
      return;
    }
    case Reading::kBytes: {
      const auto step = static_cast<std::size_t>(a.step);
      for (std::size_t x = 0; x < width; ++x) out[x] = m_table[p[a.offset + x * step]];
      return;
    }
    case Reading::kHostWords:
      for (std::size_t x = 0; x < width; ++x) {
        std::uint16_t w = 0;
        std::memcpy(&w, p + a.offset + 2 * x, sizeof w);
        out[x] = m_table[w & m_mask];
      }
      return;
    case Reading::kAny:
      break;
  }
  const std::uint8_t* data[4] = {picture.data[0], picture.data[1], picture.data[2], picture.data[3]};
  const int linesize[4] = {picture.linesize[0], picture.linesize[1], picture.linesize[2], picture.linesize[3]};
  // This takes the plane starts and y, not p, and writes 16-bit values into out, which the loop
  // below then replaces in place.
  av_read_image_line2(out, data, linesize, d, 0, y, m_component, picture.width, 0, 2);
  for (std::size_t x = 0; x < width; ++x) out[x] = m_table[out[x] & m_mask];
}

}  // namespace codec::ffmpeg
