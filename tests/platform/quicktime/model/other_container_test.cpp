// Files of other kinds are named by their first bytes; a movie's first atoms, and short or unknown
// bytes, are none of them.
#include "platform/quicktime/model/other_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the bytes of s and, when size is larger, pads with zeros up to it. It never shortens:
// size 0 leaves s as it is, while the 12-byte ftyp row with size 32 gains 20 zeros.
std::vector<std::uint8_t> bytes(const std::string& s, std::size_t size = 0) {
  std::vector<std::uint8_t> b(s.begin(), s.end());
  if (b.size() < size) b.resize(size, 0);
  return b;
}

}  // namespace

TEST(OtherContainer, KnownKindsByTheirFirstBytes) {
  // The filler is 0xff so that 0x47 stands only at 0 and 188, one transport packet apart; 200
  // bytes make index 188 valid.
  std::vector<std::uint8_t> ts(200, 0xff);
  ts[0] = ts[188] = 0x47;
  const struct {
    const char* name;
    // Rows containing zero bytes give std::string an explicit length, since a bare literal would
    // end at its first zero. Splitting a literal after an escape keeps a following hex digit, such
    // as the A of AVI, out of that escape.
    std::vector<std::uint8_t> head;
    // std::nullopt means that no kind may be named.
    std::optional<std::string> kind;
  } cases[] = {
      {"MXF", bytes(std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x02\x04\x00", 16)),
       "an MXF file"},
      {"Matroska", bytes("\x1a\x45\xdf\xa3\x9f\x42\x86\x81"), "a Matroska (or WebM) file"},
      {"AVI",
       bytes(std::string("RIFF\x10\x00\x00\x00"
                         "AVI LIST",
                         16)),
       "an AVI file"},
      {"WAV",
       bytes(std::string("RIFF\x10\x00\x00\x00"
                         "WAVEfmt ",
                         16)),
       "a WAV file"},
      {"MPEG program stream", bytes(std::string("\x00\x00\x01\xba\x44", 5)), "an MPEG program stream"},
      {"MPEG transport stream", ts, "an MPEG transport stream"},
      {"DPX", bytes(std::string("SDPX\x00\x00\x08\x00", 8)), "a DPX image"},
      {"a movie",
       bytes(std::string("\x00\x00\x00\x14"
                         "ftypqt  ",
                         12),
             32),
       std::nullopt},
      {"a movie atom first",
       bytes(std::string("\x00\x00\x00\x08"
                         "moov",
                         8)),
       std::nullopt},
      {"one sync byte is no stream", bytes("\x47 text"), std::nullopt},
      {"short", bytes("\x06\x0e"), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets later rows run after a mismatch, so the trace tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qt::engine::OtherContainerKind(c.head), c.kind);
  }
}
