/*
 * Checks how text is copied into a fixed-size field and where UTF-8 text may be cut. A character
 * that would cross the limit is dropped whole, and bytes after the terminator keep their old
 * values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dpx/text_field.h"

TEST(DpxTextField, CopiesUpToTheLimitAtACharacterBoundaryAndKeepsBytesAfterTheNul) {
  const std::string e_acute = "\xC3\xA9";         // 2 bytes
  const std::string euro = "\xE2\x82\xAC";        // 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";    // 4 bytes
  const struct {
    const char* name;
    std::string text;
    std::string stored;  // what precedes the NUL
  } cases[] = {
      {"short", "abc", "abc"},
      {"exactly fits", "abcdefg", "abcdefg"},
      {"cut", "abcdefghij", "abcdefg"},
      {"empty", "", ""},
      {"two-byte char at the cut", "abcdef" + e_acute, "abcdef"},
      {"two-byte char ends at the cut", "abcde" + e_acute + "x", "abcde" + e_acute},
      {"three-byte char over the cut", "abcde" + euro, "abcde"},
      {"four-byte char over the cut", "abcd" + clef, "abcd"},
      {"four-byte char fits", "abc" + clef + "z", "abc" + clef},
      {"not UTF-8: a byte cut", std::string(10, '\x80'), std::string(7, '\x80')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight bytes hold at most seven of text plus the NUL. "abcdef" with a two-byte character
    // needs eight, so only six are stored.
    char field[8];
    std::memset(field, 'Q', sizeof field);
    dpx::CopyDPXText(field, c.text);
    const std::string got(field, c.stored.size());
    EXPECT_EQ(got, c.stored);
    EXPECT_EQ(field[c.stored.size()], '\0');
    for (std::size_t i = c.stored.size() + 1; i < sizeof field; ++i) EXPECT_EQ(field[i], 'Q') << i;
  }
}

TEST(DpxTextField, Utf8PrefixLengthNeverExceedsTheLimit) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  // Character starts and the end: lengths 1, 2, 3 and 4 add up to 1, 3, 6 and 10. A limit of 5
  // falls inside the third character and must give 3.
  const std::size_t boundaries[] = {0, 1, 3, 6, 10};
  for (std::size_t limit = 0; limit <= text.size(); ++limit) {
    std::size_t want = 0;
    for (std::size_t b : boundaries) {
      if (b <= limit) want = b;
    }
    EXPECT_EQ(dpx::Utf8PrefixLength(text, limit), want) << limit;
  }
}
