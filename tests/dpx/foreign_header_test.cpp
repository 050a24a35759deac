// FixDPXHeaderEndianness on headers written by other DPX encoders, in both byte orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "dpx/DPXHeader.h"

namespace {

std::filesystem::path workDir() {
  auto dir = std::filesystem::path(MOV2DPX_BINARY_DIR) / "test_output" / "dpx_foreign_headers";
  std::filesystem::create_directories(dir);
  return dir;
}

// A short read is reported but does not stop the caller: the header starts zeroed, so whatever was
// not read stays zero and the later checks run on defined values.
DPXHeader readHeader(const std::filesystem::path& p) {
  DPXHeader h{};
  std::ifstream in(p, std::ios::binary);
  in.read(reinterpret_cast<char*>(&h), sizeof h);
  EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(sizeof h)) << p;
  return h;
}

}  // namespace

TEST(DpxForeignHeaders, FixBringsFfmpegAndOpenImageIoHeadersIntoHostOrder) {
  const struct {
    const char* name;
    const char* command;  // %s: output path
    const char* firstBytes;
  } cases[] = {
      {"ffmpeg_be.dpx",
       "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -c:v dpx -pix_fmt gbrp10be '%s'", "SDPX"},
      {"ffmpeg_le.dpx",
       "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -c:v dpx -pix_fmt gbrp10le '%s'", "XPDS"},
      {"oiio_be.dpx",
       "oiiotool -pattern constant:color=0.5,0.25,0.75 64x48 3 -d uint10 --attrib oiio:Endian big -o '%s'", "SDPX"},
      {"oiio_le.dpx",
       "oiiotool -pattern constant:color=0.5,0.25,0.75 64x48 3 -d uint10 --attrib oiio:Endian little -o '%s'",
       "XPDS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = workDir() / c.name;
    // A file left by an earlier run must not pass for this run's output if the tool writes
    // nothing.
    std::filesystem::remove(path);
    char command[512];
    // The path fills the one %s, which already stands in single quotes, so spaces in it survive
    // the shell.
    std::snprintf(command, sizeof command, c.command, path.c_str());
    ASSERT_EQ(std::system(command), 0) << command;

    DPXHeader h = readHeader(path);
    // Checked on the raw bytes before the fix, to show that the tool really wrote the order the
    // case asks for; XPDS is SDPX reversed.
    ASSERT_EQ(std::memcmp(&h.fileInfo.magicNumber, c.firstBytes, 4), 0);
    FixDPXHeaderEndianness(&h);
    EXPECT_EQ(h.fileInfo.magicNumber, kDPXMagicNumber);
    EXPECT_EQ(h.imageInfo.pixelsPerLine, 64u);
    EXPECT_EQ(h.imageInfo.numLines, 48u);
    EXPECT_EQ(h.imageInfo.numImageElements, 1u);
    EXPECT_EQ(h.imageInfo.imageElement[0].bitDepth, 10u);
    EXPECT_EQ(h.imageInfo.imageElement[0].offset, h.fileInfo.imageDataOffset);
    // The size field is held against the real file, so a missed conversion shows without a fixed
    // size for each writer.
    EXPECT_EQ(h.fileInfo.fileSize, std::filesystem::file_size(path));

    // Already in host order: a second fix changes nothing.
    DPXHeader again = h;
    FixDPXHeaderEndianness(&again);
    EXPECT_EQ(std::memcmp(&again, &h, sizeof h), 0);
  }
}
