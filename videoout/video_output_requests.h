// The requests of a video output component: their codes and the records behind the arguments that
// are places (an output the component fills in, or a graphic it reads). What the numbers mean is
// this system's choice for its components; the codes and slot orders are fixed by the calls.
#pragma once

#include <cstdint>
#include <span>

inline constexpr std::int16_t kVideoOutGetEchoPortParamsSelect = 0x0100;
inline constexpr std::int16_t kVideoOutSetTimeCodeSelect = 0x0101;
inline constexpr std::int16_t kVideoOutSetDownstreamKeyerModeSelect = 0x0102;
inline constexpr std::int16_t kVideoOutGetDownstreamKeyerModeSelect = 0x0103;
inline constexpr std::int16_t kVideoOutDownloadDSKGraphicSelect = 0x0106;
inline constexpr std::int16_t kVideoOutGetCurrentFrameTimeSelect = 0x0219;

// The echo port's picture, filled in by VideoOutGetEchoPortParams.
struct VideoOutEchoPortParams {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t pixelFormat = 0;  // four-character code
  std::int32_t refreshRate = 0;   // 16.16 Fixed, frames per second
};

// A downstream keyer graphic: `height` rows of `rowBytes` bytes each in `pixels`.
struct VideoOutDSKGraphic {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rowBytes = 0;
  std::span<const std::uint8_t> pixels;
};
