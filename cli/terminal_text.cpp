/*
 * Builds a copy in which control bytes become visible hex escapes, while bytes from 0x80 up, as in
 * UTF-8, pass unchanged.
 */
#include "cli/terminal_text.h"

namespace cli {

std::string TerminalSafe(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0x20 && b != 0x7F) || (keepLineBreaks && c == '\n')) {
      out.push_back(c);
      continue;
    }
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    // High half first: 0x1B gives 1, then b.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

}  // namespace cli
