/*
 * Stores a four-character codec code as text behind a fixed prefix in an element's description and
 * parses exactly that form back, so a code without zero bytes survives the round trip.
 */
#include "dpx/codec_description.h"

#include <cstring>
#include <string_view>

namespace dpx {
namespace {

constexpr std::string_view kPrefix = "QuickTime ";

}  // namespace

void WriteCodecDescription(DPXImageElementHeader& element, std::uint32_t codec) {
  // Strictly less leaves at least one zero byte after the code, which the reader insists on.
  static_assert(kPrefix.size() + 4 < sizeof element.description);
  std::memset(element.description, 0, sizeof element.description);
  std::memcpy(element.description, kPrefix.data(), kPrefix.size());
  for (std::size_t i = 0; i < 4; ++i) {
    // Highest byte first, so 0x72323130 is written as "r210".
    element.description[kPrefix.size() + i] = static_cast<char>((codec >> (24 - 8 * i)) & 0xFF);
  }
}

std::optional<std::uint32_t> ReadCodecDescription(const DPXImageElementHeader& element) {
  const char* d = element.description;
  if (std::memcmp(d, kPrefix.data(), kPrefix.size()) != 0) return std::nullopt;
  // Exactly four characters after the prefix, then the end of the text.
  if (d[kPrefix.size() + 4] != '\0') return std::nullopt;
  std::uint32_t codec = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(d[kPrefix.size() + i]);
    if (c == 0) return std::nullopt;
    codec = (codec << 8) | c;
  }
  return codec;
}

}  // namespace dpx
