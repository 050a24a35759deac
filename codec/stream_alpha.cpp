#include "codec/frame_decoder.h"

namespace codec {
namespace {

constexpr std::uint32_t kAlwaysAlpha[] = {
    0x48617035,  // Hap5: Hap Alpha
    0x48617041,  // HapA: Hap's alpha alone
    0x62363461,  // b64a: 16-bit ARGB
    0x76343038,  // v408: 8-bit 4:4:4:4 YCbCr with alpha
};

}  // namespace

bool AlphaToldOnlyByPictures(const StreamDescription& stream) {
  return stream.codecType == 0x43464844;  // CFHD
}

bool StreamHasAlpha(const StreamDescription& stream) {
  if (stream.depth == 32) return true;
  for (const std::uint32_t type : kAlwaysAlpha) {
    if (stream.codecType == type) return true;
  }
  return false;
}

}  // namespace codec
