// The DecoderSpecificInfo inside an esds payload: found past the optional fields of the elementary
// stream descriptor, and every cut or inconsistent size refused with its own reason.
#include "codec/esds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// version and flags, ES_Descriptor (ES_ID 1, flags), DecoderConfigDescriptor (13 bytes of fields),
// then the given tail inside the configuration descriptor.
Bytes Esds(std::uint8_t esFlags, const Bytes& esOptional, const Bytes& configTail) {
  Bytes config = {0x20, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  config.insert(config.end(), configTail.begin(), configTail.end());
  Bytes es = {0x00, 0x01, esFlags};
  es.insert(es.end(), esOptional.begin(), esOptional.end());
  es.push_back(0x04);
  es.push_back(static_cast<std::uint8_t>(config.size()));
  es.insert(es.end(), config.begin(), config.end());
  Bytes out = {0, 0, 0, 0, 0x03, static_cast<std::uint8_t>(es.size())};
  out.insert(out.end(), es.begin(), es.end());
  return out;
}

TEST(Esds, FindsTheDecoderSpecificInfo) {
  const Bytes vol = {0x00, 0x00, 0x01, 0xB0, 0x01};
  Bytes withInfo = {0x05, 5};
  withInfo.insert(withInfo.end(), vol.begin(), vol.end());
  struct Case {
    const char* name;
    Bytes esds;
    Bytes expected;
  };
  // The size of the DecoderSpecificInfo in the four-byte form ffmpeg and Apple write.
  Bytes longSize = {0x05, 0x80, 0x80, 0x80, 5};
  longSize.insert(longSize.end(), vol.begin(), vol.end());
  const Case cases[] = {
      {"plain", Esds(0, {}, withInfo), vol},
      {"dependence, URL and OCR fields", Esds(0xE0, {0, 2, 3, 'a', 'b', 'c', 0, 9}, withInfo), vol},
      {"size in four bytes", Esds(0, {}, longSize), vol},
      {"no DecoderSpecificInfo", Esds(0, {}, {}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto info = codec::DecoderSpecificInfoOf(c.esds, &why);
    ASSERT_TRUE(info) << why;
    EXPECT_EQ(*info, c.expected);
  }
}

TEST(Esds, RefusesMalformedPayloadsWithTheirReason) {
  const Bytes info = {0x05, 2, 0xAA, 0xBB};
  Bytes cutInfo = Esds(0, {}, {0x05, 9, 0xAA});
  Bytes longSize = Esds(0, {}, {0x05, 0x80, 0x80, 0x80, 0x80, 1, 0xAA});
  Bytes wrongTag = Esds(0, {}, info);
  wrongTag[6 + 3] = 0x06;  // the DecoderConfigDescriptor's tag
  struct Case {
    Bytes esds;
    std::string why;
  };
  const Case cases[] = {
      {{0, 0}, "esds: shorter than its version and flags"},
      {{0, 0, 0, 0}, "esds: the descriptor of tag 3 is missing"},
      {{0, 0, 0, 0, 0x03, 40, 0, 1}, "esds: the descriptor of tag 3 claims 40 bytes, 2 left"},
      {{0, 0, 0, 0, 0x03, 2, 0, 1}, "esds: the elementary stream descriptor is cut short"},
      {{0, 0, 0, 0, 0x03, 4, 0, 1, 0x40, 9}, "esds: the elementary stream descriptor is cut short"},
      {wrongTag, "esds: a descriptor of tag 6 where one of tag 4 belongs"},
      {{0, 0, 0, 0, 0x03, 7, 0, 1, 0, 0x04, 2, 0x20, 0x11}, "esds: the decoder configuration descriptor is cut short"},
      {cutInfo, "esds: the descriptor of tag 5 claims 9 bytes, 1 left"},
      {longSize, "esds: the size of the descriptor of tag 5 is cut short or too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string why;
    EXPECT_FALSE(codec::DecoderSpecificInfoOf(c.esds, &why));
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
