// The choices of --decode: alpha kept (RGBA, descriptor 51) at each depth and from each codec that
// has it, or left out with --no-alpha; 12 bits per component; the YCbCr matrix and range chosen over the movie's tags. Each
// compared with ffmpeg's own decoding and conversion of the movie, as ffmpeg and OpenImageIO read
// our files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/frame_decoder.h"
#include "dpx/header_reader.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"
#include "tests/translator/ffmpeg_oracle.h"

namespace fs = std::filesystem;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

#ifdef MOV2DPX_WITH_DECODERS

std::string decodeFixture(const std::string& name) { return moviefacts::FixturePath("decode/" + name + ".mov"); }

constexpr const char* kScaleFlags = "bicubic+accurate_rnd+full_chroma_int+bitexact";

// The PSNR of each frame ffmpeg measures between two inputs (a DPX pattern, a movie), each first
// put through its filter chain, frames paired by their position; infinity for equal frames.
std::vector<double> Psnr(const std::string& a, const std::string& filterA, const std::string& b,
                         const std::string& filterB) {
  const std::string graph = "[0:v]settb=1/24,setpts=N," + filterA + "[a];[1:v]settb=1/24,setpts=N," + filterB +
                            "[b];[a][b]psnr=stats_file=-";
  const auto r = oracle::Run("ffmpeg -nostdin -v error -i " + oracle::Quote(a) + " -i " + oracle::Quote(b) +
                             " -filter_complex " + oracle::Quote(graph) + " -f null - 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return oracle::PsnrAverages(r.out);
}

void ExpectAllAtLeast(const std::vector<double>& psnr, std::size_t frames, double least) {
  ASSERT_EQ(psnr.size(), frames);
  for (std::size_t k = 0; k < frames; ++k) EXPECT_GE(psnr[k], least) << "frame " << k;
}

// The converted movie as ffmpeg makes it: the picture in `format` with the matrix and range given.
std::string Converted(const std::string& matrix, const std::string& range, const std::string& format) {
  return std::string("scale=flags=") + kScaleFlags + ":in_color_matrix=" + matrix + ":in_range=" + range +
         ":out_range=full,format=" + format;
}

// The alpha of every frame of `input` (a movie, or a DPX pattern) as ffmpeg reads it, its values of
// `bits` bits, without conversion (one plane taken out of the decoded picture).
std::vector<unsigned> AlphaAsStored(const std::string& input, const fs::path& raw, int bits) {
  const std::string gray = bits == 8 ? "gray" : "gray" + std::to_string(bits) + "le";
  const auto r = oracle::Run("ffmpeg -nostdin -v error -y -i " + oracle::Quote(input) +
                             " -vf extractplanes=a -f rawvideo -pix_fmt " + gray + " " + oracle::Quote(raw.string()) +
                             " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::uint8_t> bytes = m2dtest::ReadFileBytes(raw);
  std::vector<unsigned> values;
  if (bits == 8) return {bytes.begin(), bytes.end()};
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) values.push_back(bytes[i] | unsigned{bytes[i + 1]} << 8);
  return values;
}

// A decoded alpha value of `bits` bits as stored in files of `wider` (or fewer) bits: its bits
// repeated below it where it has fewer, rounded where it has more.
unsigned AlphaStoredFor(unsigned v, int bits, int wider) {
  if (bits == 8) {
    switch (wider) {
      case 10:
        return v << 2 | v >> 6;
      case 12:
        return v << 4 | v >> 4;
      default:
        return v * 257;
    }
  }
  if (bits == wider) return v;
  if (bits == 12 && wider == 16) return v << 4 | v >> 8;
  const unsigned from = (1u << bits) - 1;
  return (v * ((1u << wider) - 1) + from / 2) / from;
}

dpx::HeaderReading Header(const std::string& path) {
  dpx::HeaderReading h;
  std::string problem;
  EXPECT_TRUE(dpx::ReadHeaderFile(path, &h, &problem)) << problem;
  return h;
}

// Each codec whose pictures carry alpha: ProRes 4444 at every depth, PNG, Hap Alpha and CineForm
// (whose description does not tell; its first picture does), and --no-alpha.
TEST(DecodeOptions, AlphaIsKeptAtEachDepthAndLeftOutOnRequest) {
  struct Case {
    std::string name;
    std::string movie;
    std::size_t width, height;
    std::vector<std::string> args;
    codec::RgbLayout layout;
    int descriptor, bitDepth, packing;
    int alphaBits = 0;  // the bits of the alpha as ffmpeg decodes it (0 for --no-alpha)
  };
  const std::vector<Case> cases = {
      {"10", "prores_alpha", 160, 90, {"--decode"}, codec::RgbLayout::k10BitRgbaMethodA, 51, 10, 1, 12},
      {"12", "prores_alpha", 160, 90, {"--decode-depth", "12"}, codec::RgbLayout::k12BitRgbaMethodA, 51, 12, 1, 12},
      {"16", "prores_alpha", 160, 90, {"--decode-depth", "16"}, codec::RgbLayout::k16BitRgba, 51, 16, 0, 12},
      {"no_alpha", "prores_alpha", 160, 90, {"--no-alpha"}, codec::RgbLayout::k10BitMethodA, 50, 10, 1},
      {"png", "png_alpha", 160, 90, {"--decode"}, codec::RgbLayout::k10BitRgbaMethodA, 51, 10, 1, 8},
      {"png_12", "png_alpha", 160, 90, {"--decode-depth", "12"}, codec::RgbLayout::k12BitRgbaMethodA, 51, 12, 1, 8},
      {"png_16", "png_alpha", 160, 90, {"--decode-depth", "16"}, codec::RgbLayout::k16BitRgba, 51, 16, 0, 8},
      {"hap", "hap_alpha", 160, 96, {"--decode"}, codec::RgbLayout::k10BitRgbaMethodA, 51, 10, 1, 8},
      {"hap_16", "hap_alpha", 160, 96, {"--decode-depth", "16"}, codec::RgbLayout::k16BitRgba, 51, 16, 0, 8},
      {"cfhd", "cfhd_alpha", 160, 90, {"--decode"}, codec::RgbLayout::k10BitRgbaMethodA, 51, 10, 1, 12},
      {"cfhd_16", "cfhd_alpha", 160, 90, {"--decode-depth", "16"}, codec::RgbLayout::k16BitRgba, 51, 16, 0, 12},
      {"cfhd_no_alpha", "cfhd_alpha", 160, 90, {"--no-alpha"}, codec::RgbLayout::k10BitMethodA, 50, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = decodeFixture(c.movie);
    const fs::path dir = m2dtest::FreshDir("cli_decode_options", "alpha_" + c.name);
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("--checksum"), std::string("md5"), std::string("-q"), std::string("-o"),
                                 dir.string(), movie}) {
      args.push_back(a);
    }
    const auto run = RunMov2dpx(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> files = SplitLines(run.out);
    ASSERT_EQ(files.size(), 4u);
    // verify finds the sequence's form by its headers.
    const auto verify = RunMov2dpx({"verify", movie, dir.string()});
    EXPECT_EQ(verify.exitStatus, 0) << verify.out << verify.err;
    const dpx::HeaderReading h = Header(files.front());
    const DPXImageElementHeader& e = h.header.imageInfo.imageElement[0];
    EXPECT_EQ(e.descriptor, c.descriptor);
    EXPECT_EQ(e.bitDepth, c.bitDepth);
    EXPECT_EQ(e.packing, c.packing);
    EXPECT_EQ(e.referenceHighDataCode, (1u << c.bitDepth) - 1);
    EXPECT_EQ(h.payloadSize, codec::RowBytes(c.layout, c.width) * c.height);

    const std::string ours = (dir / (c.movie + "_%05d.dpx")).string();
    // The colour as ffmpeg converts the untagged SD movie (RGB pictures need no matrix); the alpha
    // as ffmpeg decodes it.
    ExpectAllAtLeast(Psnr(ours, "format=gbrp16le", movie, Converted("bt601", "tv", "gbrp16le")), 4, 50.0);
    const bool alpha = c.descriptor == 51;
    if (alpha) {
      ExpectAllAtLeast(
          Psnr(ours, "format=gbrap16le,alphaextract", movie, "format=gbrap16le,alphaextract"), 4, 50.0);
      // The alpha as stored: exactly ffmpeg's decoded alpha at the files' depth, pixel for pixel.
      const std::vector<unsigned> stored = AlphaAsStored(ours, dir / "alpha.raw", c.bitDepth);
      const std::vector<unsigned> decoded = AlphaAsStored(movie, dir / "decoded.raw", c.alphaBits);
      ASSERT_EQ(stored.size(), 4 * c.width * c.height);
      ASSERT_EQ(decoded.size(), stored.size());
      std::size_t differing = 0;
      std::string first;
      for (std::size_t i = 0; i < stored.size(); ++i) {
        const unsigned expected = AlphaStoredFor(decoded[i], c.alphaBits, c.bitDepth);
        if (stored[i] != expected && differing++ == 0) {
          first = "pixel " + std::to_string(i) + ": " + std::to_string(stored[i]) + " for " +
                  std::to_string(decoded[i]) + ", not " + std::to_string(expected);
        }
      }
      EXPECT_EQ(differing, 0u) << first;
      if (c.alphaBits == 8) {
        // Fully transparent and fully opaque pixels (the ramp has both) at exactly 0 and the
        // depth's maximum.
        EXPECT_EQ(*std::min_element(stored.begin(), stored.end()), 0u);
        EXPECT_EQ(*std::max_element(stored.begin(), stored.end()), (1u << c.bitDepth) - 1);
      }
    }
    const auto iinfo = oracle::Run("iinfo -v " + oracle::Quote(files.front()));
    EXPECT_NE(iinfo.out.find(alpha ? "channel list: R, G, B, A" : "channel list: R, G, B\n"), std::string::npos)
        << iinfo.out;
    EXPECT_NE(iinfo.out.find("uint" + std::to_string(c.bitDepth)), std::string::npos) << iinfo.out;
  }
  // info tells the alpha as the conversion keeps it, and the depth decoded.
  for (const char* movie : {"prores_alpha", "png_alpha", "hap_alpha", "cfhd_alpha"}) {
    SCOPED_TRACE(movie);
    const auto info = RunMov2dpx({"info", decodeFixture(movie)});
    EXPECT_NE(info.out.find("its pictures carry alpha (RGBA files, descriptor 51; --no-alpha leaves it out)"),
              std::string::npos)
        << info.out;
  }
  const auto info = RunMov2dpx({"info", decodeFixture("prores_alpha")});
  // ProRes 4444 decodes to 12 bits per component.
  EXPECT_NE(info.out.find("its pictures at 12 bits per component (the files have 10 unless --decode-depth 12 or 16)"),
            std::string::npos)
      << info.out;
  const auto opaque = RunMov2dpx({"info", decodeFixture("prores_hq")});
  EXPECT_EQ(opaque.out.find("alpha"), std::string::npos) << opaque.out;
}

TEST(DecodeOptions, TwelveBitsAreFfmpegsOwnTwelveBitConversion) {
  const fs::path dir = m2dtest::FreshDir("cli_decode_options", "depth12");
  const std::string movie = decodeFixture("prores_hq");
  const auto run = RunMov2dpx({"--decode-depth", "12", "-q", "-o", dir.string(), movie});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> files = SplitLines(run.out);
  ASSERT_EQ(files.size(), 6u);
  const dpx::HeaderReading h = Header(files.front());
  const DPXImageElementHeader& e = h.header.imageInfo.imageElement[0];
  EXPECT_EQ(e.descriptor, 50);
  EXPECT_EQ(e.bitDepth, 12);
  EXPECT_EQ(e.packing, 1);
  EXPECT_EQ(h.byteOrder, dpx::ByteOrder::bigEndian);
  EXPECT_EQ(h.payloadSize, 160u * 90u * 6u);
  // No QuickTime codec stores these bytes, so the description names none.
  EXPECT_EQ(e.description[0], '\0');
  // Read by ffmpeg, the pictures are its own conversion of the BT.709-tagged movie to gbrp12.
  ExpectAllAtLeast(Psnr((dir / "prores_hq_%05d.dpx").string(), "format=gbrp12le", movie,
                        Converted("bt709", "tv", "gbrp12le")),
                   6, 50.0);
  const auto iinfo = oracle::Run("iinfo -v " + oracle::Quote(files.front()));
  EXPECT_NE(iinfo.out.find("uint12"), std::string::npos) << iinfo.out;
}

TEST(DecodeOptions, AChosenMatrixAndRangeOverrideTheMoviesTags) {
  // prores_hq is tagged BT.709, limited range.
  const std::string movie = decodeFixture("prores_hq");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string matrix, range;
    int colorimetric;  // 6 BT.709 (the tag's), 8 BT.601 of 525 lines; BT.2020 has no code
  };
  const std::vector<Case> cases = {
      {"bt601", {"--colour-matrix", "bt601"}, "bt601", "tv", 8},
      {"bt2020", {"--colour-matrix", "bt2020"}, "bt2020", "tv", 6},
      {"full", {"--colour-range", "full"}, "bt709", "pc", 6},
      {"auto", {"--colour-matrix", "auto", "--colour-range", "auto"}, "bt709", "tv", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = m2dtest::FreshDir("cli_decode_options", "matrix_" + c.name);
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("-q"), std::string("-o"), dir.string(), movie}) args.push_back(a);
    const auto run = RunMov2dpx(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ExpectAllAtLeast(Psnr((dir / "prores_hq_%05d.dpx").string(), "format=gbrp16le", movie,
                          Converted(c.matrix, c.range, "gbrp16le")),
                     6, 50.0);
    EXPECT_EQ(Header((dir / "prores_hq_00000.dpx").string()).header.imageInfo.imageElement[0].colorimetricSpec,
              c.colorimetric);
  }
}

#endif

}  // namespace
