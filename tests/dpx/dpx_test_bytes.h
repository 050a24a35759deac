// Byte-level helpers for the DPX tests: headers as raw bytes, values written and read in a chosen
// byte order independently of the code under test.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "dpx/DPXHeader.h"

namespace dpxtest {

using HeaderBytes = std::array<std::uint8_t, 2048>;

inline HeaderBytes bytesOf(const DPXHeader& h) {
  HeaderBytes b;
  std::memcpy(b.data(), &h, b.size());
  return b;
}

inline DPXHeader headerOf(const HeaderBytes& b) {
  DPXHeader h;
  std::memcpy(&h, b.data(), b.size());
  return h;
}

inline std::uint32_t readBE32(const HeaderBytes& b, std::size_t off) {
  return (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) | (std::uint32_t{b[off + 2]} << 8) |
         b[off + 3];
}
inline std::uint16_t readBE16(const HeaderBytes& b, std::size_t off) {
  return static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}

inline bool hostIsLittleEndian() {
  const std::uint16_t probe = 1;
  std::uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// Writes a value into bytes in host order (as a header in memory holds it).
template <typename T>
void putHost(HeaderBytes& b, std::size_t off, T v) {
  std::memcpy(b.data() + off, &v, sizeof v);
}

}  // namespace dpxtest
