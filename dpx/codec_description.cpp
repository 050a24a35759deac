/*
 * Packs a codec code, depth and field codes into the text of a DPX element's description, and
 * parses that text back. Writer and parser share the prefix and must keep to one format: the
 * parser takes the parts off the front in the order the writer appends them. Text that departs
 * from the format yields no record at all, not a partial one.
 */
#include "dpx/codec_description.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace dpx {
namespace {

constexpr std::string_view kPrefix = "QuickTime ";

// A decimal number of 1 to 3 digits at the front of `text`, which is advanced past it.
bool number(std::string_view& text, unsigned* out) {
  std::size_t n = 0;
  while (n < text.size() && n < 3 && text[n] >= '0' && text[n] <= '9') ++n;
  // A fourth digit refuses the number, so "1234" fails instead of reading as 123. The value is
  // thus at most 999 and cannot overflow; on failure the text is not advanced.
  if (n == 0 || (n < text.size() && text[n] >= '0' && text[n] <= '9')) return false;
  std::from_chars(text.data(), text.data() + n, *out);
  text.remove_prefix(n);
  return true;
}

bool take(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

}  // namespace

void WriteCodecDescription(DPXImageElementHeader& element, const RecordedVideo& video) {
  static_assert(sizeof element.description == 32);
  char text[64];
  std::memcpy(text, kPrefix.data(), kPrefix.size());
  int n = static_cast<int>(kPrefix.size());
  // Highest byte first: 0x72323130 becomes "r210".
  for (int i = 0; i < 4; ++i) text[n++] = static_cast<char>((video.codec >> (24 - 8 * i)) & 0xFF);
  if (video.depth >= 1 && video.depth <= 64) n += std::snprintf(text + n, sizeof text - n, " %d-bit", video.depth);
  const int withoutFields = n;
  if (video.fieldCount != 0)
    n += std::snprintf(text + n, sizeof text - n, " fiel %u/%u", unsigned{video.fieldCount}, unsigned{video.fieldOrder});
  // Every real fiel fits ("QuickTime raw  32-bit fiel 2/14" is 31 characters); one that would not
  // is left out rather than cut.
  if (n > 31) n = withoutFields;
  // At most 31 characters remain here, so clearing all 32 bytes first guarantees a terminating
  // zero.
  std::memset(element.description, 0, sizeof element.description);
  std::memcpy(element.description, text, static_cast<std::size_t>(n));
}

void WriteCodecDescription(DPXImageElementHeader& element, std::uint32_t codec) {
  WriteCodecDescription(element, RecordedVideo{codec});
}

std::optional<RecordedVideo> ReadRecordedVideo(const DPXImageElementHeader& element) {
  const char* d = element.description;
  // The search is bounded because a description filling all 32 bytes has no terminator.
  const std::string_view all(d, strnlen(d, sizeof element.description));
  if (all.size() < kPrefix.size() + 4 || all.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  RecordedVideo v;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(all[kPrefix.size() + i]);
    v.codec = (v.codec << 8) | c;
  }
  // Then nothing, or " N-bit", " fiel C/O" or both in that order.
  std::string_view rest = all.substr(kPrefix.size() + 4);
  if (rest.empty()) return v;
  unsigned a = 0, b = 0;
  if (!take(rest, " ")) return std::nullopt;
  // Without a digit here the text is unmoved, and the field part below is tried directly.
  if (number(rest, &a)) {
    if (!take(rest, "-bit") || a < 1 || a > 64) return std::nullopt;
    v.depth = static_cast<std::int16_t>(a);
    if (rest.empty()) return v;
    if (!take(rest, " ")) return std::nullopt;
  }
  // A count of 0 is refused since it stands for no fiel; 255 is the most the one-byte fields hold.
  if (!take(rest, "fiel ") || !number(rest, &a) || !take(rest, "/") || !number(rest, &b) || a < 1 || a > 255 ||
      b > 255 || !rest.empty())
    return std::nullopt;
  v.fieldCount = static_cast<std::uint8_t>(a);
  v.fieldOrder = static_cast<std::uint8_t>(b);
  return v;
}

std::optional<std::uint32_t> ReadCodecDescription(const DPXImageElementHeader& element) {
  const auto v = ReadRecordedVideo(element);
  if (!v) return std::nullopt;
  return v->codec;
}

}  // namespace dpx
