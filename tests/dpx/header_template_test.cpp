// The template: every byte as the file format and the system's choices give it, and its behaviour
// under the byte-order functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "dpx/header_template.h"
#include "tests/dpx/dpx_test_bytes.h"
#include "tests/dpx/template_bytes.h"

using dpxtest::HeaderBytes;


TEST(DpxTemplate, EveryByteMatchesTheLayoutTables) {
  // A size of 0x0 must give a full template too, not a refusal.
  for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1920, 1080}, {0, 0}, {64, 48}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const HeaderBytes got = dpxtest::bytesOf(dpx::MakeHeaderTemplate(w, h));
    const HeaderBytes want = dpxtest::expectedTemplate(w, h);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;
  }
}

// Fractions are cut off, not rounded: 720.9 gives 720. Converting a float outside the target's
// range is undefined in C++, so NaN and values below zero have to become 0, and values from 2^32
// up 0xFFFFFFFF, without such a cast.
TEST(DpxTemplate, FrameDimensionConversion) {
  const struct {
    float in;
    std::uint32_t out;
  } cases[] = {
      {1920.0f, 1920},
      {720.9f, 720},
      {0.0f, 0},
      {-0.0f, 0},
      {-1.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::infinity(), 0xFFFFFFFF},
      {4294967296.0f, 0xFFFFFFFF},
      {1e20f, 0xFFFFFFFF},
      {4294967040.0f, 4294967040u},  // the largest float below 2^32
      {0.999f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dpx::FrameDimensionToU32(c.in), c.out) << c.in;
}

TEST(DpxTemplate, TwoConversionsRestoreItByteForByte) {
  const DPXHeader tmpl = dpx::MakeHeaderTemplate(1920, 1080);
  DPXHeader h = tmpl;
  FlipDPXHeaderEndianness(&h);
  const HeaderBytes once = dpxtest::bytesOf(h);
  // The second flip converts fewer elements than the first. The count 1 turns into 256 at first,
  // so eight elements are reversed; it then turns back into 1 and one is. The result still matches
  // since the numeric fields of the unused elements are zero or all bits set, which reversal does
  // not change.
  FlipDPXHeaderEndianness(&h);
  EXPECT_EQ(dpxtest::bytesOf(h), dpxtest::bytesOf(tmpl));

  // Fix brings the converted copy back and leaves the template itself alone.
  DPXHeader converted = dpxtest::headerOf(once);
  FixDPXHeaderEndianness(&converted);
  EXPECT_EQ(dpxtest::bytesOf(converted), dpxtest::bytesOf(tmpl));
  DPXHeader same = tmpl;
  FixDPXHeaderEndianness(&same);
  EXPECT_EQ(dpxtest::bytesOf(same), dpxtest::bytesOf(tmpl));
}

TEST(DpxTemplate, ConversionTouchesOnlyFieldsThatAreNeitherZeroNorAllBitsSet) {
  const HeaderBytes before = dpxtest::bytesOf(dpx::MakeHeaderTemplate(1920, 1080));
  DPXHeader h = dpxtest::headerOf(before);
  FlipDPXHeaderEndianness(&h);
  const HeaderBytes after = dpxtest::bytesOf(h);

  // (offset, size) of the template's numeric fields with other values.
  const std::pair<std::size_t, std::size_t> changing[] = {
      {0, 4},   {4, 4},         {20, 4},        {24, 4},   {28, 4},    {770, 2},   {772, 4},
      {776, 4}, {780 + 12, 4}, {780 + 16, 4}, {780 + 24, 2}, {780 + 28, 4}, {1424, 4}, {1428, 4}};
  std::set<std::size_t> allowed;
  for (auto [off, size] : changing) {
    for (std::size_t i = 0; i < size; ++i) {
      allowed.insert(off + i);
      // A reversed field mirrors its bytes: for the 4 bytes at offset 0, byte 0 must now hold what
      // byte 3 held.
      EXPECT_EQ(after[off + i], before[off + size - 1 - i]) << "field at " << off;
    }
  }
  // A numeric field newly given a value that changes under reversal fails here until the list
  // above names it.
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!allowed.count(i)) {
      EXPECT_EQ(after[i], before[i]) << "offset " << i;
    }
  }
}

TEST(DpxTemplate, BigEndianCopyReadsRightInBigEndianOrder) {
  DPXHeader h = dpx::MakeHeaderTemplate(1920, 1080);
  if (dpxtest::hostIsLittleEndian()) {
    // The template itself, on this host, starts 58 50 44 53 00 08 00 00.
    const HeaderBytes host = dpxtest::bytesOf(h);
    const std::uint8_t start[] = {0x58, 0x50, 0x44, 0x53, 0x00, 0x08, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(host.data(), start, sizeof start), 0);
    // A big-endian host already holds the template in this order, so flipping there would spoil
    // it.
    FlipDPXHeaderEndianness(&h);
  }
  const HeaderBytes be = dpxtest::bytesOf(h);
  EXPECT_EQ(std::memcmp(be.data(), "SDPX", 4), 0);
  EXPECT_EQ(dpxtest::readBE32(be, 4), 2048u);
  EXPECT_EQ(dpxtest::readBE32(be, 20), 1u);       // dittoKey
  EXPECT_EQ(dpxtest::readBE16(be, 770), 1u);      // numImageElements
  EXPECT_EQ(dpxtest::readBE32(be, 772), 1920u);
  EXPECT_EQ(dpxtest::readBE32(be, 776), 1080u);
  EXPECT_EQ(dpxtest::readBE32(be, 780 + 12), 1023u);
  // The bits are read as an integer and then taken as a float unchanged, so an exact comparison
  // with 0.7f works.
  EXPECT_EQ(std::bit_cast<float>(dpxtest::readBE32(be, 780 + 16)), 0.7f);
  EXPECT_EQ(dpxtest::readBE16(be, 780 + 24), 1u);  // packing: method A
  EXPECT_EQ(dpxtest::readBE32(be, 780 + 28), 2048u);
  EXPECT_EQ(dpxtest::readBE32(be, 1424), 1920u);
  EXPECT_EQ(dpxtest::readBE32(be, 1428), 1080u);
}
