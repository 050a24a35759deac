// The DPX header reader: headers in both byte orders, the generic-only form ffmpeg writes, and
// headers whose lengths and offsets disagree with their file.
#include "dpx/header_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "dpx/header_template.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::uint32_t kWidth = 8, kHeight = 4;
// Method A takes 4 bytes a pixel: 8 * 4 * 4 = 128, so a full test file has 2048 + 128 = 2176
// bytes.
constexpr std::uint64_t kPayload = kWidth * kHeight * 4;

// A header as this program writes it, for a file of 2048 + kPayload bytes.
DPXHeader validHeader() {
  DPXHeader h = dpx::MakeHeaderTemplate(kWidth, kHeight);
  h.fileInfo.fileSize = 2048 + kPayload;
  return h;
}

// The bytes of a file holding `h` (in host order now) stored in `order`, then the payload.
std::vector<std::uint8_t> fileBytes(DPXHeader h, dpx::ByteOrder order, std::uint64_t fileSize) {
  const bool hostBig = std::endian::native == std::endian::big;
  // Flips the by-value copy when the wanted order is not the host's. The flip uses the element
  // count as it reads after conversion: 1 becomes 256, which is capped at 8, so all eight elements
  // are stored in the other order, not just the counted one.
  if ((order == dpx::ByteOrder::bigEndian) != hostBig) FlipDPXHeaderEndianness(&h);
  std::vector<std::uint8_t> bytes(fileSize, 0x5A);
  // The smaller size rules, because some files are shorter than the 2048-byte header, such as the
  // 1000-byte case below.
  std::memcpy(bytes.data(), &h, std::min<std::uint64_t>(sizeof h, fileSize));
  return bytes;
}

// The reader gets at most the first 2048 bytes but the full file size, as it must judge the
// header's offsets and lengths against that size without seeing the whole image.
bool read(const std::vector<std::uint8_t>& file, dpx::HeaderReading* out, std::string* problem) {
  const std::size_t head = std::min<std::size_t>(file.size(), 2048);
  return dpx::ReadHeader(std::span<const std::uint8_t>(file.data(), head), file.size(), out, problem);
}

// As a float, all bits set is a NaN, which compares unequal even to itself, so the bits are
// compared instead.
bool allBitsSet(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == 0xFFFFFFFF;
}

}  // namespace

TEST(DpxHeaderReader, ReadsEitherByteOrderIntoHostOrder) {
  for (const dpx::ByteOrder order : {dpx::ByteOrder::bigEndian, dpx::ByteOrder::littleEndian}) {
    SCOPED_TRACE(order == dpx::ByteOrder::bigEndian ? "big-endian" : "little-endian");
    DPXHeader written = validHeader();
    // Four different bytes, so a missed conversion would read 0x04030201.
    written.videoInfo.timeCode = 0x01020304;
    written.filmInfo.frameRate = 25.0f;
    std::string problem;
    dpx::HeaderReading r;
    ASSERT_TRUE(read(fileBytes(written, order, 2048 + kPayload), &r, &problem)) << problem;
    EXPECT_EQ(r.byteOrder, order);
    EXPECT_TRUE(r.hasIndustryHeader);
    EXPECT_EQ(r.header.fileInfo.magicNumber, kDPXMagicNumber);
    EXPECT_EQ(r.header.imageInfo.pixelsPerLine, kWidth);
    EXPECT_EQ(r.header.imageInfo.numLines, kHeight);
    EXPECT_EQ(r.header.imageInfo.imageElement[0].packing, 1);
    EXPECT_EQ(r.header.imageInfo.imageElement[0].referenceHighDataCode, 1023u);
    EXPECT_EQ(r.header.videoInfo.timeCode, 0x01020304u);
    EXPECT_EQ(r.header.filmInfo.frameRate, 25.0f);
    EXPECT_EQ(r.payloadOffset, 2048u);
    EXPECT_EQ(r.payloadSize, kPayload);
    EXPECT_EQ(r.fileSize, 2048 + kPayload);
  }
}

TEST(DpxHeaderReader, GenericHeaderOnlyLeavesFilmAndTelevisionUndefined) {
  // ffmpeg's form: 1664 header bytes, the image right after them, no industry part. The bytes
  // where the industry part would be are image data and must not be read as a rate or timecode.
  DPXHeader h = validHeader();
  // These four fields have to agree: the file is 1664 + 128 = 1792 bytes long, so the television
  // record at 1920 lies past its end and its undefined values must come from the reader.
  h.fileInfo.imageDataOffset = 1664;
  h.fileInfo.industryHeaderLength = 0;
  h.fileInfo.fileSize = 1664 + kPayload;
  h.imageInfo.imageElement[0].offset = 1664;
  std::string problem;
  dpx::HeaderReading r;
  ASSERT_TRUE(read(fileBytes(h, dpx::ByteOrder::littleEndian, 1664 + kPayload), &r, &problem)) << problem;
  EXPECT_FALSE(r.hasIndustryHeader);
  EXPECT_EQ(r.payloadOffset, 1664u);
  EXPECT_EQ(r.payloadSize, kPayload);
  EXPECT_EQ(r.header.videoInfo.timeCode, 0xFFFFFFFFu);
  EXPECT_TRUE(allBitsSet(r.header.filmInfo.frameRate));
  EXPECT_TRUE(allBitsSet(r.header.videoInfo.tSampleRate));
  EXPECT_EQ(r.header.videoInfo.interlace, 0xFF);
}

// Each case spoils one point of a valid header in host order, and both stored byte orders must
// then give the same reason.
TEST(DpxHeaderReader, RefusesHeadersThatDisagreeWithTheirFile) {
  struct Case {
    const char* name;
    // The size is passed by reference, so a case can make the file longer or shorter while the
    // header keeps stating 2176 bytes.
    std::function<void(DPXHeader&, std::uint64_t& fileSize)> change;
    const char* problem;  // a part of the reason given
  };
  const std::vector<Case> cases = {
      {"shorter than a generic header", [](DPXHeader&, std::uint64_t& n) { n = 1000; }, "too short"},
      {"no magic", [](DPXHeader& h, std::uint64_t&) { h.fileInfo.magicNumber = 0x12345678; }, "not a DPX file"},
      {"cut short", [](DPXHeader&, std::uint64_t& n) { n -= 100; }, "cut short"},
      {"bytes after the image", [](DPXHeader&, std::uint64_t& n) { n += 100; }, "the file has"},
      {"data offset past the end",
       [](DPXHeader& h, std::uint64_t&) {
         // Both offsets move together, so that they still agree and the reason is the offset
         // itself: 1048576 lies far beyond 2176.
         h.fileInfo.imageDataOffset = 1 << 20;
         h.imageInfo.imageElement[0].offset = 1 << 20;
       },
       "image data offset 1048576 outside"},
      {"data offset inside the generic header", [](DPXHeader& h, std::uint64_t&) { h.fileInfo.imageDataOffset = 100; },
       "image data offset 100"},
      {"industry header over the image",
       [](DPXHeader& h, std::uint64_t&) {
         // The industry header keeps its length and still ends at 2048, past the image that now
         // starts at 1664.
         h.fileInfo.imageDataOffset = 1664;
         h.imageInfo.imageElement[0].offset = 1664;
       },
       "overlap the image data"},
      {"user header over the image", [](DPXHeader& h, std::uint64_t&) { h.fileInfo.userHeaderLength = 10; },
       "overlap the image data"},
      {"odd industry length", [](DPXHeader& h, std::uint64_t&) { h.fileInfo.industryHeaderLength = 100; },
       "industry header length 100"},
      {"odd generic length", [](DPXHeader& h, std::uint64_t&) { h.fileInfo.genericHeaderLength = 2000; },
       "generic header length 2000"},
      {"no elements", [](DPXHeader& h, std::uint64_t&) { h.imageInfo.numImageElements = 0; }, "0 image elements"},
      {"nine elements", [](DPXHeader& h, std::uint64_t&) { h.imageInfo.numImageElements = 9; }, "9 image elements"},
      {"no width", [](DPXHeader& h, std::uint64_t&) { h.imageInfo.pixelsPerLine = 0; }, "no frame size"},
      {"undefined height", [](DPXHeader& h, std::uint64_t&) { h.imageInfo.numLines = 0xFFFFFFFF; }, "no frame size"},
      {"element data elsewhere", [](DPXHeader& h, std::uint64_t&) { h.imageInfo.imageElement[0].offset = 4096; },
       "first image element's data at 4096"},
      {"second element outside",
       [](DPXHeader& h, std::uint64_t&) {
         // The first element stays valid, so the check has to go on to the second; the message
         // counts from one, hence index 1 is element 2.
         h.imageInfo.numImageElements = 2;
         h.imageInfo.imageElement[1].offset = 1u << 30;
       },
       "image element 2's data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DPXHeader h = validHeader();
    // Set anew for each case, since the change may alter it.
    std::uint64_t fileSize = 2048 + kPayload;
    c.change(h, fileSize);
    for (const dpx::ByteOrder order : {dpx::ByteOrder::bigEndian, dpx::ByteOrder::littleEndian}) {
      std::string problem;
      dpx::HeaderReading r;
      EXPECT_FALSE(read(fileBytes(h, order, fileSize), &r, &problem));
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

// All bits set reads the same in either byte order, so one order is enough. The image data offset
// is still stated; the payload size then follows from the real file: 2176 - 2048 = 128.
TEST(DpxHeaderReader, UndefinedLengthsAndOffsetsTakeTheStandardLayout) {
  DPXHeader h = validHeader();
  h.fileInfo.fileSize = 0xFFFFFFFF;
  h.fileInfo.genericHeaderLength = 0xFFFFFFFF;
  h.fileInfo.industryHeaderLength = 0xFFFFFFFF;
  h.fileInfo.userHeaderLength = 0xFFFFFFFF;
  h.imageInfo.imageElement[0].offset = 0xFFFFFFFF;
  std::string problem;
  dpx::HeaderReading r;
  ASSERT_TRUE(read(fileBytes(h, dpx::ByteOrder::bigEndian, 2048 + kPayload), &r, &problem)) << problem;
  EXPECT_TRUE(r.hasIndustryHeader);
  EXPECT_EQ(r.payloadOffset, 2048u);
  EXPECT_EQ(r.payloadSize, kPayload);
}

TEST(DpxHeaderReader, ReadsFilesOfOtherWriters) {
  const auto dir = m2dtest::FreshDir("dpx", "header_reader_foreign");
  const struct {
    const char* name;
    const char* command;
    dpx::ByteOrder order;
    std::uint16_t packing;
    bool industry;
  } cases[] = {
      {"ffmpeg_be.dpx", "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x36 -frames:v 1 -c:v dpx -pix_fmt gbrp10be",
       dpx::ByteOrder::bigEndian, 1, false},
      {"ffmpeg_le.dpx", "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x36 -frames:v 1 -c:v dpx -pix_fmt gbrp10le",
       dpx::ByteOrder::littleEndian, 1, false},
      {"oiio_le.dpx", "oiiotool -pattern constant:color=0.5,0.25,0.75 64x36 3 -d uint10 --attrib oiio:Endian little -o",
       dpx::ByteOrder::littleEndian, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    // The commands end just where the output path belongs, so the quoted path is simply appended.
    ASSERT_EQ(m2dtest::RunCommand(std::string(c.command) + " " + m2dtest::ShellQuoted(path)).status, 0);
    std::string problem;
    dpx::HeaderReading r;
    ASSERT_TRUE(dpx::ReadHeaderFile(path, &r, &problem)) << problem;
    EXPECT_EQ(r.byteOrder, c.order);
    EXPECT_EQ(r.hasIndustryHeader, c.industry);
    EXPECT_EQ(r.header.imageInfo.pixelsPerLine, 64u);
    EXPECT_EQ(r.header.imageInfo.numLines, 36u);
    EXPECT_EQ(r.header.imageInfo.imageElement[0].descriptor, 50);
    EXPECT_EQ(r.header.imageInfo.imageElement[0].bitDepth, 10);
    EXPECT_EQ(r.header.imageInfo.imageElement[0].packing, c.packing);
    // Rows carry no padding: 64 * 36 words of 4 bytes are 9216 bytes, and the next check has them
    // run to the end of the file.
    EXPECT_EQ(r.payloadSize, 64u * 36u * 4u);
    EXPECT_EQ(r.payloadOffset + r.payloadSize, r.fileSize);
  }
}

TEST(DpxHeaderReader, FileErrorsAreReasonsNotCrashes) {
  const auto dir = m2dtest::FreshDir("dpx", "header_reader_files");
  std::string problem;
  dpx::HeaderReading r;
  EXPECT_FALSE(dpx::ReadHeaderFile((dir / "missing.dpx").string(), &r, &problem));
  EXPECT_FALSE(problem.empty());
  // A directory is a different failure from a missing file: on Linux it can be opened for reading,
  // and the error comes only with the first read.
  EXPECT_FALSE(dpx::ReadHeaderFile(dir.string(), &r, &problem));
  EXPECT_FALSE(problem.empty());
}
