// The header template written field by field from the layout tables of the file format, in host
// order, independently of the code that builds it.
#pragma once

#include <cstdint>
#include <cstring>

#include "tests/dpx/dpx_test_bytes.h"

namespace dpxtest {

// The template written field by field from the layout tables, in host order.
inline HeaderBytes expectedTemplate(std::uint32_t width, std::uint32_t height) {
  HeaderBytes b{};
  const std::uint32_t undef = 0xFFFFFFFF;
  putHost<std::uint32_t>(b, 0, 0x53445058);
  putHost<std::uint32_t>(b, 4, 2048);
  std::memcpy(b.data() + 8, "V1.0", 4);
  putHost<std::uint32_t>(b, 20, 1);
  putHost<std::uint32_t>(b, 24, 1664);
  putHost<std::uint32_t>(b, 28, 384);
  putHost<std::uint32_t>(b, 660, undef);
  putHost<std::uint16_t>(b, 770, 1);
  putHost<std::uint32_t>(b, 772, width);
  putHost<std::uint32_t>(b, 776, height);
  // Element 0.
  putHost<std::uint32_t>(b, 780 + 12, 1023);
  putHost<std::uint32_t>(b, 780 + 16, 0x3F333333);
  b[780 + 20] = 50;
  b[780 + 23] = 10;
  putHost<std::uint16_t>(b, 780 + 24, 1);
  putHost<std::uint32_t>(b, 780 + 28, 2048);
  // Elements 1 to 7: all bits set in every numeric field, description zero.
  for (std::size_t e = 1; e < 8; ++e) std::memset(b.data() + 780 + 72 * e, 0xFF, 40);
  putHost<std::uint32_t>(b, 1416, undef);
  putHost<std::uint32_t>(b, 1420, undef);
  putHost<std::uint32_t>(b, 1424, width);
  putHost<std::uint32_t>(b, 1428, height);
  for (std::size_t off : {1628, 1632, 1636, 1640}) putHost<std::uint32_t>(b, off, undef);
  for (std::size_t off : {1712, 1716, 1720, 1724, 1728}) putHost<std::uint32_t>(b, off, undef);
  putHost<std::uint32_t>(b, 1920, undef);
  putHost<std::uint32_t>(b, 1924, undef);
  b[1928] = 1;
  b[1930] = 0xFF;
  for (std::size_t off = 1932; off <= 1968; off += 4) putHost<std::uint32_t>(b, off, undef);
  return b;
}

}  // namespace dpxtest
