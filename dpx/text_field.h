// Copying text into a fixed DPX text field.
#pragma once

#include <cstddef>
#include <string_view>

namespace dpx {

// The number of leading bytes of text that fit in maxBytes without splitting a UTF-8 character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// Copies at most fieldSize - 1 bytes of text (cut at a character boundary) and a NUL into field.
// Bytes after the NUL keep what they held. A field of size 0 is left alone.
void CopyDPXText(char* field, std::size_t fieldSize, std::string_view text);

template <std::size_t N>
void CopyDPXText(char (&field)[N], std::string_view text) {
  CopyDPXText(field, N, text);
}

}  // namespace dpx
