// The byte-order functions: exactly the numeric fields of each record are reversed, nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dpx/DPXHeader.h"
#include "tests/dpx/dpx_test_bytes.h"

using dpxtest::HeaderBytes;

namespace {

struct Field {
  std::size_t offset;  // from the start of the header
  std::size_t size;    // 2 or 4
};

// The numeric fields of each record, offsets as the file format lays them out.
std::vector<Field> fileInfoFields() {
  return {{0, 4}, {4, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {660, 4}};
}
// The eight element records that follow are left out, since the image record's function is
// expected not to touch them.
std::vector<Field> imageInfoOwnFields() { return {{768, 2}, {770, 2}, {772, 4}, {776, 4}}; }
// Elements are 72 bytes apart, so element 7 starts at 780 + 72 * 7 = 1284. Bytes 20 to 23 of an
// element are single-byte fields and have no order to reverse.
std::vector<Field> elementFields(int e) {
  const std::size_t base = 780 + 72 * static_cast<std::size_t>(e);
  std::vector<Field> f;
  for (std::size_t off : {0, 4, 8, 12, 16, 28, 32, 36}) f.push_back({base + off, 4});
  for (std::size_t off : {24, 26}) f.push_back({base + off, 2});
  return f;
}
std::vector<Field> sourceInfoFields() {
  std::vector<Field> f;
  for (std::size_t off : {1408, 1412, 1416, 1420, 1424, 1428, 1628, 1632, 1636, 1640}) f.push_back({off, 4});
  for (std::size_t off : {1620, 1622, 1624, 1626}) f.push_back({off, 2});
  return f;
}
std::vector<Field> filmInfoFields() { return {{1712, 4}, {1716, 4}, {1720, 4}, {1724, 4}, {1728, 4}}; }
// Bytes 1928 to 1931 are single-byte fields, so the run of ten 4-byte fields starts at 1932.
std::vector<Field> videoInfoFields() {
  std::vector<Field> f = {{1920, 4}, {1924, 4}};
  for (std::size_t off = 1932; off <= 1968; off += 4) f.push_back({off, 4});
  return f;
}

// Distinct neighbouring bytes, so that a reversed field never reads the same.
HeaderBytes pattern() {
  HeaderBytes b;
  // The factor 7 is odd, so the values repeat only after 256 bytes; the first four are 3, 10, 17,
  // 24.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// Works on a copy. The fields must not overlap or be listed twice, as a second reversal would undo
// the first.
HeaderBytes reversed(HeaderBytes b, const std::vector<Field>& fields) {
  for (const Field& f : fields) std::reverse(b.begin() + f.offset, b.begin() + f.offset + f.size);
  return b;
}

// Stops at the first difference, so one wrong field gives one message instead of a line for each
// byte.
void expectSameBytes(const HeaderBytes& got, const HeaderBytes& want) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << "first differing byte at offset " << i;
      return;
    }
  }
}

// The function objects hide that the record functions take different pointer types, which lets one
// table drive them.
struct RecordCase {
  std::string name;
  std::function<void(DPXHeader&)> flip;
  std::vector<Field> fields;
};

}  // namespace

TEST(DpxByteOrder, EachRecordFunctionReversesExactlyItsNumericFields) {
  const std::vector<RecordCase> cases = {
      {"file", [](DPXHeader& h) { FlipDPXFileInfoHeaderEndians(&h.fileInfo); }, fileInfoFields()},
      {"image", [](DPXHeader& h) { FlipDPXImageInfoHeaderEndians(&h.imageInfo); }, imageInfoOwnFields()},
      {"element0", [](DPXHeader& h) { FlipDPXImageElementHeaderEndians(&h.imageInfo.imageElement[0]); },
       elementFields(0)},
      {"element7", [](DPXHeader& h) { FlipDPXImageElementHeaderEndians(&h.imageInfo.imageElement[7]); },
       elementFields(7)},
      {"source", [](DPXHeader& h) { FlipDPXImageSourceInfoHeaderEndians(&h.sourceInfo); }, sourceInfoFields()},
      {"film", [](DPXHeader& h) { FlipDPXFilmInfoHeaderEndians(&h.filmInfo); }, filmInfoFields()},
      {"video", [](DPXHeader& h) { FlipDPXVideoInfoHeaderEndians(&h.videoInfo); }, videoInfoFields()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DPXHeader h = dpxtest::headerOf(pattern());
    c.flip(h);
    expectSameBytes(dpxtest::bytesOf(h), reversed(pattern(), c.fields));
  }
}

// The count has to be converted before it is used. A count of 256 reads as 1 while still stored:
// used too early it would convert one element, where eight are expected. A count of 3 reads as 768
// and would convert eight instead of three. Counts above 8 stop at the eight elements the header
// has.
TEST(DpxByteOrder, WholeHeaderConvertsTheElementsCountedAfterTheCountIsConverted) {
  // The count as it reads once converted -> the elements converted.
  struct Case {
    std::uint16_t countAfterConversion;
    int elementsConverted;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {8, 8}, {9, 8}, {256, 8}, {0xFFFF, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.countAfterConversion);
    HeaderBytes in = pattern();
    const std::uint16_t stored = static_cast<std::uint16_t>((c.countAfterConversion >> 8) | (c.countAfterConversion << 8));
    dpxtest::putHost(in, 770, stored);

    std::vector<Field> expected = fileInfoFields();
    const auto own = imageInfoOwnFields();
    expected.insert(expected.end(), own.begin(), own.end());
    for (int e = 0; e < c.elementsConverted; ++e) {
      const auto f = elementFields(e);
      expected.insert(expected.end(), f.begin(), f.end());
    }
    for (const auto& f : {sourceInfoFields(), filmInfoFields(), videoInfoFields()}) {
      expected.insert(expected.end(), f.begin(), f.end());
    }

    DPXHeader h = dpxtest::headerOf(in);
    FlipDPXHeaderEndianness(&h);
    // The image record's own fields are in the list too, so the stored count is itself reversed
    // back to the value checked next.
    expectSameBytes(dpxtest::bytesOf(h), reversed(in, expected));
    EXPECT_EQ(h.imageInfo.numImageElements, c.countAfterConversion);
  }
}

TEST(DpxByteOrder, FixLeavesHostOrderAndUnknownMagicAloneAndFlipsReversedMagic) {
  struct Case {
    const char* name;
    std::uint32_t magic;
    bool flipped;
  };
  const Case cases[] = {{"host order", kDPXMagicNumber, false},
                        {"reversed", kDPXMagicNumberSwapped, true},
                        {"zero", 0, false},
                        {"other", 0x12345678, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderBytes in = pattern();
    // Written in host order, so the reversed constant stands for a file of the other byte order on
    // any host.
    dpxtest::putHost(in, 0, c.magic);
    DPXHeader h = dpxtest::headerOf(in);
    FixDPXHeaderEndianness(&h);
    DPXHeader want = dpxtest::headerOf(in);
    // The whole flip is checked above; here it serves as the reference for whether Fix chose to
    // flip.
    if (c.flipped) FlipDPXHeaderEndianness(&want);
    expectSameBytes(dpxtest::bytesOf(h), dpxtest::bytesOf(want));
  }

  DPXHeader zeros{};
  FixDPXHeaderEndianness(&zeros);
  expectSameBytes(dpxtest::bytesOf(zeros), HeaderBytes{});
}
