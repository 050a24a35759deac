#include "translator/frame_payload.h"

#include <cstring>
#include <limits>

#include "dpx/DPXHeader.h"

namespace translator {
namespace {

constexpr std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Bytes of one row of `width` pixels: the layouts ffmpeg and QuickTime agree on.
std::optional<std::uint64_t> rowBytes(qt::OSType codec, std::uint64_t width) {
  switch (codec) {
    case qt::FOUR_CHAR_CODE("r10k"):
    case qt::FOUR_CHAR_CODE("R10k"):
    case qt::FOUR_CHAR_CODE("v410"):
    case qt::FOUR_CHAR_CODE("v408"):
      return 4 * width;  // one 32-bit word per pixel
    case qt::FOUR_CHAR_CODE("r210"):
      return 4 * ceilDiv(width, 64) * 64;  // rows padded to 64 pixels
    case qt::FOUR_CHAR_CODE("v210"):
      return ceilDiv(width, 48) * 128;  // 48 pixels in 32 words, rows padded to 128 bytes
    case qt::FOUR_CHAR_CODE("v308"):
      return 3 * width;
    case qt::FOUR_CHAR_CODE("2vuy"):
    case qt::FOUR_CHAR_CODE("yuv2"):
      return 4 * ceilDiv(width, 2);  // two pixels share four bytes
    case qt::FOUR_CHAR_CODE("b48r"):
      return 6 * width;
    case qt::FOUR_CHAR_CODE("b64a"):
      return 8 * width;
    default:
      return std::nullopt;
  }
}

struct Shape {
  qt::OSType codec = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::optional<Shape> shapeOf(qt::Media video, long index) {
  qt::OwnedHandle h = qt::NewHandle(0);
  if (!h) return std::nullopt;
  qt::GetMediaSampleDescription(video, index, h.get());
  if (qt::GetHandleSize(h.get()) < static_cast<long>(sizeof(qt::ImageDescription))) return std::nullopt;
  qt::ImageDescription id;
  {
    const qt::HandleLock lock(h.get());
    std::memcpy(&id, h->data(), sizeof id);
  }
  return Shape{id.cType, id.width, id.height};
}

std::string describe(const Shape& s) {
  std::string codec;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((s.codec >> shift) & 0xFF);
    codec += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return codec + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

}  // namespace

std::optional<std::uint64_t> FramePayloadSize(qt::OSType codec, std::uint32_t width, std::uint32_t height) {
  const auto row = rowBytes(codec, width);
  if (!row) return std::nullopt;
  std::uint64_t bytes = 0;
  // A size past 64 bits is one no sample can reach.
  if (__builtin_mul_overflow(*row, std::uint64_t{height}, &bytes)) return std::numeric_limits<std::uint64_t>::max();
  return bytes;
}

std::optional<std::string> FrameProblem(qt::OSType codec, std::uint32_t width, std::uint32_t height,
                                        std::uint64_t sampleBytes) {
  const Shape shape{codec, width, height};
  if (const auto needed = FramePayloadSize(codec, width, height); needed && sampleBytes < *needed)
    return "its sample holds " + std::to_string(sampleBytes) + " bytes, a " + describe(shape) + " frame takes " +
           std::to_string(*needed);
  constexpr std::uint64_t kMaxDpxFile = 0xFFFFFFFF;
  if (sampleBytes > kMaxDpxFile - kDPXHeaderSize)
    return "its DPX file of " + std::to_string(sampleBytes + kDPXHeaderSize) +
           " bytes would pass the 4 GiB a DPX header can give as its size";
  return std::nullopt;
}

std::optional<std::string> DescriptionMismatch(qt::Media video) {
  const long count = video ? qt::GetMediaSampleDescriptionCount(video) : 0;
  if (count < 2) return std::nullopt;
  const auto first = shapeOf(video, 1);
  for (long i = 2; i <= count; ++i) {
    const auto other = shapeOf(video, i);
    if (!first || !other) return "sample description " + std::to_string(i) + " of the video cannot be read";
    if (other->codec != first->codec || other->width != first->width || other->height != first->height)
      return "sample description " + std::to_string(i) + " of the video (" + describe(*other) +
             ") differs from description 1 (" + describe(*first) + ")";
  }
  return std::nullopt;
}

}  // namespace translator
