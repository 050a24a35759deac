// The sample movie that mov2dpx converts when it is given no movie: a 10-bit RGB (r10k) test pattern
// with a timecode track, written with our own movie writer, so that a fresh machine has something to
// convert.
#pragma once

#include <cstdint>
#include <string>

#include "platform/quicktime/core/types.h"

namespace cli {

struct SampleMovieShape {
  std::int16_t width = 640;
  std::int16_t height = 360;
  std::int32_t frames = 48;
  std::int32_t fps = 24;
  std::int32_t startFrame = 24 * 60 * 60;  // the timecode 01:00:00:00 at 24 fps
};

// The 32-bit r10k word (big-endian in the file): R, G and B in 10 bits each from the top, 2 pad bits.
constexpr std::uint32_t PackR10k(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return ((r & 0x3FF) << 22) | ((g & 0x3FF) << 12) | ((b & 0x3FF) << 2);
}

// Writes the movie as a self-contained file at path. noErr, or the status of the first call that
// failed, with that call's name in *failedCall (when not null).
qt::OSErr MakeSampleMovie(const std::string& path, const SampleMovieShape& shape, std::string* failedCall);

}  // namespace cli
