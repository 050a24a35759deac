// Every header of a sequence is held against the first before a movie is written: each field that
// decides how the image data are read (size, elements, descriptor, depth, packing, encoding, row
// padding, byte order, where the data start, the recorded codec, how many bytes a frame has) is
// compared on its own, and a file that differs in it alone is refused with a message naming the
// file, the field, its value and the first file's.
#include "rewrap/header_agreement.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <string>

#include "dpx/header_template.h"
#include "rewrap/rewrap_plan.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 4;
constexpr std::uint64_t kFrameBytes = kWidth * kHeight * 4;

struct FileShape {
  void (*change)(DPXHeader&) = nullptr;
  dpx::ByteOrder order = dpx::ByteOrder::bigEndian;
  std::uint32_t dataOffset = 2048;
  std::uint64_t payloadBytes = kFrameBytes;
};

// One DPX file: the 64x4 10-bit RGB template with `shape`'s change, its image data at its offset.
void WriteDpx(const std::filesystem::path& path, const FileShape& shape) {
  DPXHeader h = dpx::MakeHeaderTemplate(kWidth, kHeight);
  h.filmInfo.frameRate = 24.0f;
  if (shape.change) shape.change(h);
  h.fileInfo.imageDataOffset = shape.dataOffset;
  h.imageInfo.imageElement[0].offset = shape.dataOffset;
  h.fileInfo.fileSize = static_cast<DPX_U32>(shape.dataOffset + shape.payloadBytes);
  if ((shape.order == dpx::ByteOrder::bigEndian) != (std::endian::native == std::endian::big))
    FlipDPXHeaderEndianness(&h);
  std::string bytes(shape.dataOffset, '\0');
  std::memcpy(bytes.data(), &h, sizeof h);
  const std::vector<std::uint8_t> payload = m2dtest::RandomBytes(shape.payloadBytes, shape.dataOffset);
  bytes.append(payload.begin(), payload.end());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(HeaderAgreement, EachFieldThatDiffersFromTheFirstFileIsRefusedOnItsOwn) {
  const struct {
    const char* name;
    FileShape second;
    std::string problem;  // after "PATH: "; empty: the file agrees
  } cases[] = {
      {"the same header", {}, ""},
      {"another creation time and name",
       {.change = [](DPXHeader& h) { std::memcpy(h.fileInfo.creationDateTime, "2027:01:02:03:04:05", 20); }}, ""},
      {"width alone", {.change = [](DPXHeader& h) { h.imageInfo.pixelsPerLine = 32; }},
       "frame size 32x4, the first file's is 64x4"},
      {"height alone", {.change = [](DPXHeader& h) { h.imageInfo.numLines = 8; }},
       "frame size 64x8, the first file's is 64x4"},
      {"image elements", {.change = [](DPXHeader& h) { h.imageInfo.numImageElements = 2; }},
       "image element count 2, the first file's is 1"},
      {"descriptor", {.change = [](DPXHeader& h) { h.imageInfo.imageElement[0].descriptor = 51; }},
       "descriptor 51, the first file's is 50"},
      {"bit depth", {.change = [](DPXHeader& h) { h.imageInfo.imageElement[0].bitDepth = 12; }},
       "bit depth 12, the first file's is 10"},
      {"packing", {.change = [](DPXHeader& h) { h.imageInfo.imageElement[0].packing = 2; }},
       "packing 2, the first file's is 1"},
      {"encoding", {.change = [](DPXHeader& h) { h.imageInfo.imageElement[0].encoding = 1; }},
       "encoding 1, the first file's is 0"},
      {"row padding", {.change = [](DPXHeader& h) { h.imageInfo.imageElement[0].lineEndPadding = 64; }},
       "line padding 64, the first file's is 0"},
      {"byte order alone", {.order = dpx::ByteOrder::littleEndian},
       "byte order little-endian, the first file's is big-endian"},
      {"where the image data start", {.dataOffset = 4096}, "image data offset 4096, the first file's is 2048"},
      {"the recorded codec",
       {.change = [](DPXHeader& h) { std::memcpy(h.imageInfo.imageElement[0].description, "QuickTime r210", 15); }},
       "recorded codec r210, the first file's is none"},
      {"the frame's bytes", {.payloadBytes = kFrameBytes + 4},
       std::to_string(kFrameBytes + 4) + " bytes of image data, every frame of the sequence has " +
           std::to_string(kFrameBytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = m2dtest::FreshDir("header_agreement", "case" + std::to_string(&c - cases));
    WriteDpx(dir / "name_0000.dpx", {});
    WriteDpx(dir / "name_0001.dpx", {});
    rewrap::RewrapPlan plan;
    std::string problem;
    ASSERT_TRUE(rewrap::PlanRewrap(dir.string(), {}, &plan, &problem)) << problem;
    const auto second = dir / "name_0001.dpx";
    WriteDpx(second, c.second);
    dpx::HeaderReading reading;
    const bool agrees = rewrap::ReadAgreeingHeader(plan, second.string(), &reading, &problem);
    if (c.problem.empty()) {
      EXPECT_TRUE(agrees) << problem;
    } else {
      EXPECT_FALSE(agrees);
      EXPECT_EQ(problem, second.string() + ": " + c.problem);
    }
  }
}
