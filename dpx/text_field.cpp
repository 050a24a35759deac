#include "dpx/text_field.h"

#include <cstring>

namespace dpx {

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t n = maxBytes;
  // Back off over continuation bytes (10xxxxxx) to the start of the character that would be cut;
  // a character is at most four bytes, so invalid text never loses more than three.
  for (int steps = 0; n > 0 && steps < 3 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++steps) --n;
  if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) return maxBytes;  // not UTF-8: a plain byte cut
  return n;
}

void CopyDPXText(char* field, std::size_t fieldSize, std::string_view text) {
  if (fieldSize == 0) return;
  const std::size_t n = Utf8PrefixLength(text, fieldSize - 1);
  if (n > 0) std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace dpx
