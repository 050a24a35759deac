// TCGetSourceName and TCSetSourceName: the reel in a timecode description's user data, read from
// the forms ffmpeg and cameras write, refused when its items do not fit, and written where ffmpeg
// reads it (the first item), the other items kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/movies_error.h"

namespace qt {
namespace {

using Bytes = std::vector<std::uint8_t>;

void appendBE(Bytes& b, std::uint32_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes item(const char* type, const Bytes& payload, std::uint32_t size = 0) {
  Bytes b;
  appendBE(b, size ? size : static_cast<std::uint32_t>(8 + payload.size()), 4);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes nameItem(const std::string& text, std::uint16_t length = 0xFFFF) {
  Bytes payload;
  appendBE(payload, length == 0xFFFF ? static_cast<std::uint32_t>(text.size()) : length, 2);
  appendBE(payload, 0, 2);  // language
  payload.insert(payload.end(), text.begin(), text.end());
  return item("name", payload);
}

// An in-memory timecode description (34 fixed bytes, host-order size first) and its user data.
OwnedHandle description(const Bytes& userData) {
  Bytes d(34, 0);
  d.insert(d.end(), userData.begin(), userData.end());
  const auto size = static_cast<std::int32_t>(d.size());
  std::memcpy(d.data(), &size, 4);
  std::memcpy(d.data() + 4, "tmcd", 4);
  return NewHandleFromBytes(d.data(), d.size());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(TimecodeSourceName, ReadFromTheUserData) {
  const struct {
    const char* name;
    Bytes userData;
    OSErr status;
    std::string reel;
    std::string error;
  } cases[] = {
      {"ffmpeg's reel_name", nameItem("A001"), noErr, "A001", ""},
      {"no user data", {}, noErr, "", ""},
      {"the 4-byte terminator our own tracks carry", Bytes(4, 0), noErr, "", ""},
      {"after another item", concat({item("abcd", Bytes(6, 1)), nameItem("B002")}), noErr, "B002", ""},
      {"a zero size ends the items", concat({Bytes(8, 0), nameItem("C003")}), noErr, "", ""},
      {"an item past the description", item("name", Bytes(4, 0), 200), invalidSampleDescription, "",
       "TCGetSourceName: timecode description: user data item of 200 bytes at offset 34 in 46"},
      {"an item smaller than its header", item("name", {}, 4), invalidSampleDescription, "",
       "TCGetSourceName: timecode description: user data item of 4 bytes at offset 34 in 42"},
      {"text longer than its item", nameItem("A001", 40), invalidSampleDescription, "",
       "TCGetSourceName: timecode description: name of 40 bytes in an item of 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedHandle d = description(c.userData);
    std::string reel = "untouched";
    EXPECT_EQ(TCGetSourceName(d.get(), &reel), c.status);
    if (c.status == noErr) {
      EXPECT_EQ(reel, c.reel);
    } else {
      EXPECT_EQ(reel, "untouched");
      EXPECT_EQ(GetMoviesErrorText(), c.error);
    }
  }
  // A description too short for its fixed part, and none at all.
  const Bytes shortOne(20, 0);
  OwnedHandle tooShort = NewHandleFromBytes(shortOne.data(), shortOne.size());
  std::string reel;
  EXPECT_EQ(TCGetSourceName(tooShort.get(), &reel), invalidSampleDescription);
  EXPECT_EQ(TCGetSourceName(nullptr, &reel), paramErr);
}

TEST(TimecodeSourceName, WrittenFirstWithTheOtherItemsKept) {
  OwnedHandle d = description(concat({item("abcd", Bytes(6, 7)), nameItem("OLD")}));
  ASSERT_EQ(TCSetSourceName(d.get(), "A001"), noErr);
  // 34 fixed bytes, the name first (where ffmpeg reads it), then the other item.
  const Bytes expected = concat({Bytes(d->data(), d->data() + 34), nameItem("A001"), item("abcd", Bytes(6, 7))});
  ASSERT_EQ(static_cast<std::size_t>(GetHandleSize(d.get())), expected.size());
  EXPECT_EQ(Bytes(d->data(), d->data() + expected.size()), expected);
  std::int32_t size = 0;
  std::memcpy(&size, d->data(), 4);
  EXPECT_EQ(size, static_cast<std::int32_t>(expected.size()));
  std::string reel;
  ASSERT_EQ(TCGetSourceName(d.get(), &reel), noErr);
  EXPECT_EQ(reel, "A001");
  // An empty name removes it.
  ASSERT_EQ(TCSetSourceName(d.get(), ""), noErr);
  ASSERT_EQ(TCGetSourceName(d.get(), &reel), noErr);
  EXPECT_EQ(reel, "");
  EXPECT_EQ(GetHandleSize(d.get()), 34 + 14);
  // User data that cannot be read is not rewritten.
  OwnedHandle bad = description(item("name", Bytes(4, 0), 200));
  EXPECT_EQ(TCSetSourceName(bad.get(), "A001"), invalidSampleDescription);
}

}  // namespace qt
