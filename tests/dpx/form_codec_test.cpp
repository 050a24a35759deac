// The way back from a DPX form to the codec that stores its bytes: R10k in either word order,
// r210 with its rows padded to 64 pixels, forms no codec stores, and codecs named by the header.
#include "dpx/form_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dpx/header_template.h"

namespace {

// Four-character codes are held with the first character in the highest byte, so 'R' (0x52) leads
// here. Case counts: the lowercase spelling r10k would start with 0x72 and be a different code.
constexpr std::uint32_t kR10k = 0x5231306B;  // R10k
constexpr std::uint32_t kR210 = 0x72323130;  // r210

// Starts from the header template, which supplies one image element of 10-bit samples with
// descriptor 50, and sets only what the cases vary. The fields are stored as plain values and the
// byte order is recorded beside them, so a little-endian reading has no swapped bytes.
dpx::HeaderReading Reading(std::uint32_t width, std::uint32_t height, DPX_U16 packing, DPX_U32 padding,
                           dpx::ByteOrder order) {
  dpx::HeaderReading r;
  r.header = dpx::MakeHeaderTemplate(width, height);
  r.header.imageInfo.imageElement[0].packing = packing;
  r.header.imageInfo.imageElement[0].lineEndPadding = padding;
  r.byteOrder = order;
  return r;
}

// Takes the reading by value, so each table entry changes its own copy. The change receives the
// whole image header rather than one element, because the two-element case has to set the element
// count.
template <typename Change>
dpx::HeaderReading withElement(dpx::HeaderReading r, Change change) {
  change(r.header.imageInfo);
  return r;
}

}  // namespace

TEST(DpxFormCodec, FormsThatACodecStoresAsTheyAre) {
  const struct {
    const char* name;
    // Padding of all bits set means undefined and is accepted at width 64, where an r210 row is
    // already whole and needs none.
    dpx::HeaderReading reading;
    std::uint32_t codec;
    bool littleEndianWords;
    // Counts the stored rows with their padding. At width 360, r210 rounds up to 384 pixels: 24
    // extra pixels of 4 bytes are 96 bytes of line padding, and two rows take 384 * 2 * 4 = 3072
    // bytes.
    std::uint64_t frameBytes;
  } cases[] = {
      {"R10k", Reading(1920, 1080, 1, 0, dpx::ByteOrder::bigEndian), kR10k, false, 1920u * 1080 * 4},
      {"R10k, little-endian words", Reading(70, 10, 1, 0, dpx::ByteOrder::littleEndian), kR10k, true, 70u * 10 * 4},
      {"r210, whole 64-pixel rows", Reading(320, 2, 2, 0, dpx::ByteOrder::bigEndian), kR210, false, 320u * 2 * 4},
      {"r210, padded rows", Reading(360, 2, 2, 24 * 4, dpx::ByteOrder::bigEndian), kR210, false, 384u * 2 * 4},
      {"r210, undefined padding at 64", Reading(64, 2, 2, 0xFFFFFFFF, dpx::ByteOrder::bigEndian), kR210, false,
       64u * 2 * 4},  // Little-endian method A is R10k marked little-endian, and Avid's AVrp only where its 64-pixel
      // rows show as padding.
      {"little-endian, whole 64-pixel rows", Reading(64, 2, 1, 0, dpx::ByteOrder::littleEndian), kR10k, true,
       64u * 2 * 4},
      {"AVrp", Reading(70, 2, 1, (128 - 70) * 4, dpx::ByteOrder::littleEndian), 0x41567270, false, 128u * 2 * 4},
      {"b48r",
       withElement(Reading(10, 2, 0, 0, dpx::ByteOrder::bigEndian),
                   [](DPXImageInfoHeader& i) { i.imageElement[0].bitDepth = 16; }),
       0x62343872, false, 10u * 2 * 6},
      // 8-bit forms are bytes, not words: a little-endian file holds them as a big-endian one does,
      // so their movie is not marked little-endian (which would swap what has no byte order).
      {"raw 8-bit RGB, little-endian file",
       withElement(Reading(10, 2, 0, 0, dpx::ByteOrder::littleEndian),
                   [](DPXImageInfoHeader& i) { i.imageElement[0].bitDepth = 8; }),
       0x72617720, false, 10u * 2 * 3},
      {"RGBA, little-endian file",
       withElement(Reading(10, 2, 0, 0, dpx::ByteOrder::littleEndian),
                   [](DPXImageInfoHeader& i) {
                     i.imageElement[0].bitDepth = 8;
                     // Descriptor 51 adds alpha to the template's RGB, so a pixel takes four bytes
                     // instead of three.
                     i.imageElement[0].descriptor = 51;
                   }),
       0x52474241, false, 10u * 2 * 4},
      {"2vuy, little-endian file",
       withElement(Reading(16, 2, 0, 0, dpx::ByteOrder::littleEndian),
                   [](DPXImageInfoHeader& i) {
                     i.imageElement[0].bitDepth = 8;
                     // Descriptor 100 is 4:2:2, where two pixels share one chroma pair: two bytes
                     // a pixel on average, 64 for this 16x2 frame.
                     i.imageElement[0].descriptor = 100;
                   }),
       0x32767579, false, 16u * 2 * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto codec = dpx::CodecForForm(c.reading, &why);
    // Stops here on a refusal, since the lines below dereference the result.
    ASSERT_TRUE(codec) << why;
    EXPECT_EQ(codec->codec, c.codec);
    EXPECT_EQ(codec->littleEndianWords, c.littleEndianWords);
    EXPECT_EQ(codec->frameBytes, c.frameBytes);
  }
}

// Most cases sit one step from a form that is stored: 360-wide r210 is accepted with 96 bytes of
// padding and refused with 0.
TEST(DpxFormCodec, FormsNoCodecStoresAreRefusedWithTheirDescription) {
  const struct {
    const char* name;
    dpx::HeaderReading reading;
    // Only a fragment of the message, matched anywhere in it, so each case pins the property that
    // ruled the form out.
    const char* why;
  } cases[] = {
      {"r210 without its row padding", Reading(360, 2, 2, 0, dpx::ByteOrder::bigEndian), "packing 2, line padding 0"},
      {"method B little-endian", Reading(320, 2, 2, 0, dpx::ByteOrder::littleEndian), "little-endian"},
      {"16-bit little-endian",
       withElement(Reading(10, 2, 0, 0, dpx::ByteOrder::littleEndian),
                   [](DPXImageInfoHeader& i) { i.imageElement[0].bitDepth = 16; }),
       "16-bit, packing 0, line padding 0, little-endian"},
      {"12-bit",
       withElement(Reading(64, 2, 1, 0, dpx::ByteOrder::bigEndian),
                   [](DPXImageInfoHeader& i) { i.imageElement[0].bitDepth = 12; }),
       "12-bit"},
      {"luma",
       withElement(Reading(64, 2, 1, 0, dpx::ByteOrder::bigEndian),
                   [](DPXImageInfoHeader& i) { i.imageElement[0].descriptor = 6; }),
       "descriptor 6"},
      {"run-length",
       withElement(Reading(64, 2, 1, 0, dpx::ByteOrder::bigEndian),
                   [](DPXImageInfoHeader& i) { i.imageElement[0].encoding = 1; }),
       "run-length"},
      {"two elements",
       withElement(Reading(64, 2, 1, 0, dpx::ByteOrder::bigEndian),
                   [](DPXImageInfoHeader& i) { i.numImageElements = 2; }),
       "2 image elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that text from an earlier case cannot satisfy the searches
    // below.
    std::string why;
    EXPECT_FALSE(dpx::CodecForForm(c.reading, &why));
    EXPECT_NE(why.find("no QuickTime codec stores"), std::string::npos) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(DpxFormCodec, CodecsTheHeaderRecordsOrTheUserNames) {
  dpx::HeaderReading r = Reading(64, 2, 1, 0, dpx::ByteOrder::littleEndian);
  EXPECT_FALSE(dpx::RecordedCodec(r));
  // Copies 14 characters and the terminating zero: the ten of "QuickTime " and the four of the
  // code.
  std::memcpy(r.header.imageInfo.imageElement[0].description, "QuickTime apcn", 15);
  ASSERT_EQ(dpx::RecordedCodec(r), 0x6170636Eu);
  // A fifth character after the code makes the description no record at all; it is not cut back to
  // apcn.
  std::memcpy(r.header.imageInfo.imageElement[0].description, "QuickTime apcnx", 16);
  EXPECT_FALSE(dpx::RecordedCodec(r));

  std::string why;
  // The description left in the reading names no codec by now, so the result rests on the code
  // passed in.
  const auto prores = dpx::CodecNamed(0x6170636E, r, &why);
  ASSERT_TRUE(prores) << why;
  EXPECT_EQ(prores->frameBytes, 0u);  // frames taken whole, whatever their size
  EXPECT_TRUE(prores->littleEndianWords);
  // This header's packing 1 is the R10k layout, yet naming r210 is accepted: the named codec
  // overrides the form, and the frame size follows from its own row rule.
  const auto r210 = dpx::CodecNamed(kR210, r, &why);
  ASSERT_TRUE(r210) << why;
  EXPECT_EQ(r210->frameBytes, 64u * 2 * 4);
  EXPECT_FALSE(dpx::CodecNamed(0x61766331, r, &why));  // avc1
  EXPECT_NE(why.find("setup data"), std::string::npos) << why;
}
