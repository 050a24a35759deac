// A decoded picture's alpha as the layout's bits, exactly: widened by repeating its bits (8 to 10:
// v << 2 | v >> 6, to 16: v * 257), narrowed by rounding, copied at the same depth, so that 0 stays
// fully transparent and the maximum fully opaque. The scaler treats alpha as it treats colour (with
// its rounding offsets: 8 bits to 10 gave 4v + 2, 12 to 12 gave 0 -> 8), which is right for colour
// and wrong for a coverage that a compositor multiplies by.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace codec::ffmpeg {

class AlphaPlane {
 public:
  // For pictures of `format` into components of `bits` bits. empty() when the format has no
  // alpha this can read (none at all, or bits packed across bytes).
  AlphaPlane(AVPixelFormat format, int bits);

  bool empty() const { return m_table.empty(); }

  // Writes row y of the picture's alpha (picture.width values) into out.
  void row(const AVFrame& picture, int y, std::uint16_t* out) const;

 private:
  enum class Reading { kPalette, kBytes, kHostWords, kAny };
  Reading m_reading = Reading::kAny;
  int m_component = 0;
  unsigned m_mask = 0;
  std::vector<std::uint16_t> m_table;  // each source value's output value
};

}  // namespace codec::ffmpeg
