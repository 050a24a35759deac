#include "codec/ffmpeg/rgb_converter.h"

#include "codec/rgb_packing.h"

#include <algorithm>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace codec::ffmpeg {
namespace {

constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT;

// Rows converted and packed at a time by a scaler without threads of its own (a decoder per
// worker): the planes it holds are a band's, not a whole picture's (12 MB at 1080p, for each
// worker). A scaler with threads converts whole pictures: bands would wake its threads for a few
// rows each, and its one conversion thread holds one picture's planes.
constexpr int kBandRows = 32;

int ScalerColourspace(Matrix m) {
  switch (m) {
    case Matrix::kBt709:
      return SWS_CS_ITU709;
    case Matrix::kBt601:
      return SWS_CS_ITU601;
    case Matrix::kSmpte240:
      return SWS_CS_SMPTE240M;
    case Matrix::kBt2020:
      return SWS_CS_BT2020;
    case Matrix::kFcc:
      return SWS_CS_FCC;
  }
  return SWS_CS_DEFAULT;
}

// The full-range ("J") YCbCr formats are their plain twins with the range said apart.
AVPixelFormat WithoutRangeInName(AVPixelFormat f, bool* fullRange) {
  // Formats outside the list leave *fullRange untouched, so the caller has to initialise it.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      *fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      *fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      *fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      *fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      *fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return f;
  }
}

bool IsYCbCr(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  // Planar RGB has three components too, hence the flag test; grey formats fall out by their
  // component count and get no matrix.
  return d != nullptr && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

// Planar RGB (with alpha when asked) of the layout's bits, host order.
AVPixelFormat TargetFormat(RgbLayout layout, bool alpha) {
  switch (BitsOf(layout)) {
    case 10:
      return alpha ? AV_PIX_FMT_GBRAP10 : AV_PIX_FMT_GBRP10;
    case 12:
      return alpha ? AV_PIX_FMT_GBRAP12 : AV_PIX_FMT_GBRP12;
    default:
      return alpha ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_GBRP16;
  }
}

std::optional<Matrix> ChosenMatrix(MatrixChoice choice) {
  switch (choice) {
    case MatrixChoice::kBt601:
      return Matrix::kBt601;
    case MatrixChoice::kBt709:
      return Matrix::kBt709;
    case MatrixChoice::kBt2020:
      return Matrix::kBt2020;
    case MatrixChoice::kAuto:
      break;
  }
  return std::nullopt;
}

std::string ErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

}  // namespace

RgbConverter::RgbConverter(int width, int height, const DecoderSettings& settings, int threads,
                           std::optional<ColourTag> movieTag)
    : m_width(width),
      m_height(height),
      m_layout(settings.layout),
      m_matrixChoice(settings.matrix),
      m_rangeChoice(settings.range),
      m_threads(threads),
      m_movieTag(movieTag) {}

ScaleContextPtr RgbConverter::makeScaler(AVPixelFormat source, int rows, std::optional<Matrix> matrix,
                                         bool fullRange, bool withAlpha, std::string* why) const {
  ScaleContextPtr scale(sws_alloc_context());
  if (!scale) {
    *why = "no memory for the colour conversion";
    return nullptr;
  }
  SwsContext* s = scale.get();
  av_opt_set_int(s, "srcw", m_width, 0);
  av_opt_set_int(s, "srch", rows, 0);
  av_opt_set_int(s, "src_format", source, 0);
  av_opt_set_int(s, "dstw", m_width, 0);
  av_opt_set_int(s, "dsth", rows, 0);
  av_opt_set_int(s, "dst_format", TargetFormat(m_layout, withAlpha), 0);
  av_opt_set_int(s, "sws_flags", kScaleFlags, 0);
  av_opt_set_int(s, "src_range", fullRange ? 1 : 0, 0);
  av_opt_set_int(s, "dst_range", 1, 0);
  av_opt_set(s, "sws_dither", "none", 0);
  av_opt_set_int(s, "threads", m_threads, 0);
  if (const int err = sws_init_context(s, nullptr, nullptr); err < 0) {
    const char* name = av_get_pix_fmt_name(source);
    *why = std::string("the colour conversion cannot take pictures of format ") + (name ? name : "?") + " (" +
           ErrorText(err) + ")";
    return nullptr;
  }
  if (matrix) {
    const int* coefficients = sws_getCoefficients(ScalerColourspace(*matrix));
    sws_setColorspaceDetails(s, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
  }
  return scale;
}

bool RgbConverter::prepare(AVPixelFormat source, std::optional<Matrix> matrix, bool fullRange, std::string* why) {
  // Alpha the AlphaPlane reads exactly is not the scaler's work too.
  const bool scaledAlpha = HasAlpha(m_layout) && !(m_alpha && !m_alpha->empty());
  if (m_scale && source == m_source && matrix == m_matrix && fullRange == m_fullRange &&
      scaledAlpha == m_scaledAlpha)
    return true;
  m_scale.reset();
  m_tailScale.reset();
  // Each output row comes from its own source row alone where the chroma has every row (the sizes
  // are the same, so the scaler's vertical filter is one tap): such pictures may be converted a
  // band at a time, which gives the same rows. Others (chroma rows shared by two, a palette in the
  // second plane) whole.
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
  const bool banded = d != nullptr && d->log2_chroma_h == 0 && (d->flags & AV_PIX_FMT_FLAG_PAL) == 0;
  const int band = banded && m_threads <= 1 ? std::min(m_height, kBandRows) : m_height;
  ScaleContextPtr scale = makeScaler(source, band, matrix, fullRange, scaledAlpha, why);
  if (!scale) return false;
  ScaleContextPtr tail;
  if (m_height % band != 0) {
    tail = makeScaler(source, m_height % band, matrix, fullRange, scaledAlpha, why);
    if (!tail) return false;
  }
  if (!m_planes || band != m_bandRows || scaledAlpha != m_scaledAlpha) {
    m_planes.reset(av_frame_alloc());
    if (m_planes) {
      m_planes->format = TargetFormat(m_layout, scaledAlpha);
      m_planes->width = m_width;
      m_planes->height = band;
    }
    if (!m_planes || av_frame_get_buffer(m_planes.get(), 0) < 0) {
      m_planes.reset();
      *why = "no memory for the converted picture";
      return false;
    }
  }
  m_alphaRows.assign(HasAlpha(m_layout) && !scaledAlpha ? static_cast<std::size_t>(band) * m_width : 0, 0);
  m_scale = std::move(scale);
  m_tailScale = std::move(tail);
  m_scaledAlpha = scaledAlpha;
  m_bandRows = band;
  m_source = source;
  m_matrix = matrix;
  m_fullRange = fullRange;
  return true;
}

bool RgbConverter::convert(const AVFrame& picture, std::vector<std::uint8_t>* out, std::string* why) {
  bool fullRange = false;
  bool namedFullRange = false;
  const auto decoded = static_cast<AVPixelFormat>(picture.format);
  const AVPixelFormat source = WithoutRangeInName(decoded, &namedFullRange);
  std::optional<Matrix> matrix;
  if (IsYCbCr(source)) {
    std::optional<bool> streamRange;
    if (namedFullRange || picture.color_range == AVCOL_RANGE_JPEG) streamRange = true;
    if (picture.color_range == AVCOL_RANGE_MPEG) streamRange = false;
    const std::optional<unsigned> movieMatrix = m_movieTag ? std::optional<unsigned>(m_movieTag->matrix) : std::nullopt;
    matrix = ChooseMatrix(movieMatrix, static_cast<unsigned>(picture.colorspace), m_width, m_height);
    if (const std::optional<Matrix> chosen = ChosenMatrix(m_matrixChoice)) matrix = chosen;
    fullRange = ChooseFullRange(m_movieTag ? m_movieTag->fullRange : std::nullopt, streamRange);
    if (m_rangeChoice != RangeChoice::kAuto) fullRange = m_rangeChoice == RangeChoice::kFull;
  }
  if (picture.width != m_width || picture.height != m_height) {
    *why = "the decoded picture is not of the movie's size";
    return false;
  }
  if (HasAlpha(m_layout) && (!m_alpha || decoded != m_alphaFormat)) {
    m_alpha.emplace(decoded, BitsOf(m_layout));
    m_alphaFormat = decoded;
  }
  if (!prepare(source, matrix, fullRange, why)) return false;

  const std::size_t rowBytes = RowBytes(m_layout, static_cast<std::size_t>(m_width));
  out->resize(rowBytes * static_cast<std::size_t>(m_height));
  if (!m_input) m_input.reset(av_frame_alloc());
  if (!m_input) {
    *why = "no memory for the converted picture";
    return false;
  }
  AVFrame& p = *m_planes;
  const bool exactAlpha = HasAlpha(m_layout) && !m_scaledAlpha;
  const std::size_t width = static_cast<std::size_t>(m_width);
  for (int top = 0; top < m_height; top += m_bandRows) {
    const int rows = std::min(m_bandRows, m_height - top);
    // The band as a picture of its own: the decoded one's planes from row `top` (every plane has
    // every row where there is more than one band).
    if (av_frame_ref(m_input.get(), &picture) < 0) {
      *why = "no memory for the converted picture";
      return false;
    }
    m_input->format = source;
    m_input->height = rows;
    for (int i = 0; i < AV_NUM_DATA_POINTERS && m_input->data[i] != nullptr; ++i) {
      m_input->data[i] += static_cast<std::ptrdiff_t>(top) * m_input->linesize[i];
    }
    p.height = rows;
    const int err = sws_scale_frame(rows == m_bandRows ? m_scale.get() : m_tailScale.get(), &p, m_input.get());
    av_frame_unref(m_input.get());
    if (err < 0) {
      *why = "the colour conversion failed (" + ErrorText(err) + ")";
      return false;
    }
    if (exactAlpha) {
      for (int y = 0; y < rows; ++y) m_alpha->row(picture, top + y, m_alphaRows.data() + width * y);
    }
    for (int y = 0; y < rows; ++y) {
      auto plane = [&](int i) {
        return reinterpret_cast<const std::uint16_t*>(p.data[i] + static_cast<std::ptrdiff_t>(y) * p.linesize[i]);
      };
      // Planar RGB keeps green, blue, red (and alpha) in planes 0, 1, 2 (and 3).
      const std::uint16_t* alpha = exactAlpha           ? m_alphaRows.data() + width * y
                                   : HasAlpha(m_layout) ? plane(3)
                                                        : nullptr;
      PackRow(m_layout, PlanarRow{plane(2), plane(0), plane(1), alpha},
              static_cast<std::size_t>(m_width), out->data() + rowBytes * static_cast<std::size_t>(top + y));
    }
  }
  p.height = m_bandRows;
  m_matrixUsed = matrix;
  return true;
}

}  // namespace codec::ffmpeg
