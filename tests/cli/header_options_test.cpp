// What the command says and does about the DPX headers it writes: the plain header on request, one
// warning per movie whose files will not be readable images, a refusal under --strict, and
// `mov2dpx info` telling beforehand which movies give readable images.
#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

std::string fixture(const std::string& name) { return moviefacts::FixturePath(name + ".mov"); }

// Counts only lines that begin with the prefix, so a phrase quoted in the middle of another
// message adds nothing. The checks for exactly one warning or none rest on this.
std::size_t linesStartingWith(const std::string& text, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& l : SplitLines(text)) n += l.starts_with(prefix) ? 1 : 0;
  return n;
}

// Most significant byte first, as the header fields are read below: 41 C8 00 00 gives 0x41C80000.
// The bytes are widened before the shift because a plain byte is promoted to int, where 0x80 or
// more shifted by 24 would reach the sign bit. There is no bounds check, so the caller must know
// that off + 3 lies inside the buffer.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t off) {
  return (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) | (std::uint32_t{b[off + 2]} << 8) |
         b[off + 3];
}

}  // namespace

TEST(HeaderOptions, CompressedMovieIsWarnedAboutOnceOrRefusedUnderStrict) {
  const fs::path warned = m2dtest::FreshDir("cli_headers", "warned");
  const auto r = RunMov2dpx({"-o", warned.string(), fixture("prores_25")});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out).size(), 25u);
  // One warning for 25 written files: it belongs to the movie, not to the frame. It goes to
  // standard error, so standard output stays a plain list of paths.
  EXPECT_EQ(linesStartingWith(r.err, "Warning: "), 1u) << r.err;
  EXPECT_NE(r.err.find("codec apch"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not readable as images"), std::string::npos) << r.err;
  // -q hides warnings as it hides notes.
  const auto quiet = RunMov2dpx({"-q", "-o", warned.string(), fixture("prores_25")});
  // This run writes to the folder the first one filled, so it also needs files of the same names
  // not to stop a conversion.
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(SplitLines(quiet.out).size(), 25u);
  EXPECT_EQ(quiet.err, "");

  const fs::path refused = m2dtest::FreshDir("cli_headers", "refused");
  const auto s = RunMov2dpx({"--strict", "-o", refused.string(), fixture("prores_25")});
  EXPECT_EQ(s.exitStatus, 1);
  EXPECT_EQ(s.out, "");
  // The folder must exist for this check, since fs::is_empty throws on a missing path. Empty means
  // that the refusal came before any frame was written.
  EXPECT_TRUE(fs::is_empty(refused));
  // Said once, with the movie's result.
  EXPECT_EQ(linesStartingWith(s.err, "File 1 of 1: " + fixture("prores_25") + ": failed: its codec apch"), 1u)
      << s.err;
  EXPECT_NE(s.err.find("nothing written"), std::string::npos) << s.err;
  // Looks for a second mention, starting one character after the first. Without a first mention,
  // npos + 1 would wrap to 0 and the check would pass, so it depends on the count above, which
  // demands that mention.
  EXPECT_EQ(s.err.find("codec apch", s.err.find("codec apch") + 1), std::string::npos) << s.err;

  // A movie whose codec has a DPX form converts under --strict as without it.
  const fs::path fine = m2dtest::FreshDir("cli_headers", "strict_r210");
  const auto t = RunMov2dpx({"--strict", "-o", fine.string(), fixture("r210_360")});
  EXPECT_EQ(t.exitStatus, 0) << t.err;
  EXPECT_EQ(SplitLines(t.out).size(), 6u);
  EXPECT_EQ(linesStartingWith(t.err, "Warning: "), 0u) << t.err;
}

// Converts one movie with and without the option and compares raw bytes of the first file written,
// so no DPX reader stands between the test and the header.
TEST(HeaderOptions, PlainHeaderLeavesOutWhatTheMovieTells) {
  const struct {
    std::vector<std::string> options;
    float rate;  // both frame rates; NaN: undefined
    std::uint8_t interlace;
    std::uint16_t packing;
  } cases[] = {
      {{}, 25.0f, 0, 2},
      {{"--plain-header"}, std::bit_cast<float>(0xFFFFFFFFu), 1, 1},
  };
  for (const auto& c : cases) {
    // The default case is the one without options; its label also names the folder, which keeps
    // the files of the two runs apart.
    SCOPED_TRACE(c.options.empty() ? "default" : "plain");
    const fs::path dir = m2dtest::FreshDir("cli_headers", c.options.empty() ? "default" : "plain");
    std::vector<std::string> args = c.options;
    for (const char* a : {"-o", dir.c_str()}) args.emplace_back(a);
    args.push_back(fixture("r210_320"));
    const auto r = RunMov2dpx(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> paths = SplitLines(r.out);
    // An ASSERT leaves the whole test, not just this round of the loop. It has to come before
    // paths.front(), which is undefined on an empty list.
    ASSERT_EQ(paths.size(), 6u);
    const auto file = m2dtest::ReadFileBytes(paths.front());
    // The reads below reach byte 1943 (1940 and the three after it), so this size covers them all.
    ASSERT_GE(file.size(), 2048u);
    // Rates are compared as bits because a NaN is unequal even to itself, so a float comparison
    // would fail for the plain header. 25.0f becomes 0x41C80000, and the undefined rate stays
    // 0xFFFFFFFF.
    const std::uint32_t rateBits = std::bit_cast<std::uint32_t>(c.rate);
    EXPECT_EQ(be32(file, 1724), rateBits);
    EXPECT_EQ(be32(file, 1940), rateBits);
    EXPECT_EQ(file[1928], c.interlace);
    // A 16-bit big-endian value at offset 804. The shift binds tighter than the |, so bytes 00 02
    // give 2.
    EXPECT_EQ(file[780 + 24] << 8 | file[780 + 25], c.packing);
  }
}

TEST(HeaderOptions, InfoTellsWhetherTheDpxFilesWillBeImages) {
  const struct {
    const char* fixture;
    const char* line;
  } cases[] = {
      {"r10k_24_tc", "  DPX files: readable images (10-bit RGB, filled to 32-bit words (method A), big-endian)"},
      {"r210_360",
       "  DPX files: readable images (10-bit RGB, filled to 32-bit words (method B), big-endian, 96 bytes of padding "
       "per line); ffmpeg, ImageMagick and GraphicsMagick ignore the padding (OpenImageIO reads it): --decode for "
       "them"},
      {"raw_2vuy",
       "  DPX files: readable images (8-bit CbYCrY 4:2:2, packed); OpenImageIO refuses this form: --decode for RGB "
       "images"},
      {"prores_25",
       "  DPX files: not readable as images (codec apch is not one a DPX header can describe; the files hold its "
       "samples unchanged)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto r = RunMov2dpx({"info", fixture(c.fixture)});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto lines = SplitLines(r.out);
    // The whole line has to match, indent and advice included, and appear once. Any change to the
    // wording of info therefore has to be made in the table too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1) << r.out;
  }
  const auto json = RunMov2dpx({"info", "--json", fixture("r210_360"), fixture("prores_25")});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_NE(json.out.find("\"dpx_images\": true"), std::string::npos) << json.out;
  // The closing quote is part of the text sought: the form in JSON ends at "big-endian", without
  // the 96 bytes of padding that the text line for the same movie adds.
  EXPECT_NE(json.out.find("\"dpx_form\": \"10-bit RGB, filled to 32-bit words (method B), big-endian\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"dpx_images\": false"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"dpx_form\": null"), std::string::npos) << json.out;

  const auto help = RunMov2dpx({"--help"});
  for (const char* option : {"--plain-header", "--strict"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}
