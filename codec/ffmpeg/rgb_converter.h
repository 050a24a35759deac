// Turns decoded pictures into the RGB layout of a DPX image element: FFmpeg's scaler converts the
// picture to planar RGB with the chosen matrix and range (accurate rounding, full chroma
// interpolation, no dithering), and the planes are then interleaved into the layout, a band of
// rows at a time where the picture's rows convert independently. Alpha is not the scaler's: it
// is taken from the picture exactly (AlphaPlane).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/colour_choice.h"
#include "codec/ffmpeg/alpha_plane.h"
#include "codec/ffmpeg/av_handles.h"
#include "codec/frame_decoder.h"

namespace codec::ffmpeg {

class RgbConverter {
 public:
  // The matrix and range follow the choices where they are not kAuto.
  RgbConverter(int width, int height, const DecoderSettings& settings, int threads, std::optional<ColourTag> movieTag);

  // Converts a picture of the converter's size into out (resized to width x height x bytes per
  // pixel). False, with the reason, when the scaler cannot take the picture.
  bool convert(const AVFrame& picture, std::vector<std::uint8_t>* out, std::string* why);

  // The matrix the last picture was converted with (none before the first, or for an RGB picture).
  std::optional<Matrix> matrixUsed() const { return m_matrixUsed; }

 private:
  bool prepare(AVPixelFormat source, std::optional<Matrix> matrix, bool fullRange, std::string* why);
  // A scaler of `rows`-row pictures of the source format to the layout's planar RGB, with its
  // alpha plane when `withAlpha`.
  ScaleContextPtr makeScaler(AVPixelFormat source, int rows, std::optional<Matrix> matrix, bool fullRange,
                             bool withAlpha, std::string* why) const;

  int m_width;
  int m_height;
  RgbLayout m_layout;
  MatrixChoice m_matrixChoice;
  RangeChoice m_rangeChoice;
  int m_threads;
  std::optional<ColourTag> m_movieTag;

  ScaleContextPtr m_scale;      // for a band of m_bandRows rows
  ScaleContextPtr m_tailScale;  // for the last band, when the height is no multiple of the band's
  int m_bandRows = 0;
  AVPixelFormat m_source = AV_PIX_FMT_NONE;
  std::optional<Matrix> m_matrix;
  bool m_fullRange = false;
  std::optional<Matrix> m_matrixUsed;
  FramePtr m_planes;  // the scaler's output for a band, planar G, B, R (and A) in 16-bit words
  bool m_scaledAlpha = false;  // whether the scaler makes the alpha plane (where AlphaPlane cannot)
  std::vector<std::uint16_t> m_alphaRows;  // a band's alpha from AlphaPlane, otherwise
  FramePtr m_input;   // a reference to the picture with the format the scaler was set up for
  std::optional<AlphaPlane> m_alpha;  // for pictures of m_alphaFormat, in the layouts with alpha
  AVPixelFormat m_alphaFormat = AV_PIX_FMT_NONE;
};

}  // namespace codec::ffmpeg
