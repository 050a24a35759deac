// `mov2dpx --decode` end to end: ProRes, MJPEG, v210, MPEG-4, VP9, AVC-Intra, H.264 and HEVC movies become RGB DPX files
// that ffmpeg and OpenImageIO read as the pictures ffmpeg itself makes of the movie, in the order
// they are shown, each with the movie's timecode; the YCbCr matrix follows the movie's tag or its size; a damaged frame fails
// alone; 10-bit RGB movies are still copied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dpx/header_reader.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/md5.h"
#include "tests/support/test_files.h"
#include "tests/translator/ffmpeg_oracle.h"

namespace fs = std::filesystem;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

std::string decodeFixture(const std::string& name) { return moviefacts::FixturePath("decode/" + name + ".mov"); }

#ifdef MOV2DPX_WITH_DECODERS

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_decode", name); }

// A new folder for -o.
std::string made(const fs::path& dir) {
  fs::create_directories(dir);
  return dir.string();
}

std::string frameName(const std::string& stem, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "_%05d.dpx", k);
  return stem + name;
}

// The file ffmpeg's image sequence writer gives frame k.
std::string refName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.dpx", k);
  return name;
}

// ffmpeg's own conversion of the movie to 10-bit RGB DPX files, 00000.dpx on, with the YCbCr matrix
// and range stated rather than left to what ffmpeg guesses.
void ffmpegDpx(const std::string& movie, const fs::path& dir, const std::string& matrix, const std::string& range) {
  fs::create_directories(dir);
  const auto r = oracle::Run("ffmpeg -nostdin -v error -y -i " + oracle::Quote(movie) +
                             " -map 0:v:0 -vf scale=in_color_matrix=" + matrix + ":in_range=" + range +
                             " -pix_fmt gbrp10be -c:v dpx -start_number 0 " +
                             oracle::Quote((dir / "%05d.dpx").string()) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
}

// The PSNR ffmpeg measures between the frames of two DPX sequences (given as printf patterns), frame
// by frame; infinity for equal frames.
std::vector<double> ffmpegPsnr(const std::string& a, const std::string& b) {
  const auto r = oracle::Run("ffmpeg -nostdin -v error -i " + oracle::Quote(a) + " -i " + oracle::Quote(b) +
                             " -lavfi psnr=stats_file=- -f null - 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return oracle::PsnrAverages(r.out);
}

// The PSNR OpenImageIO measures between two images; infinity when they are equal.
double oiioPsnr(const std::string& a, const std::string& b) {
  const auto r = oracle::Run("oiiotool " + oracle::Quote(a) + " " + oracle::Quote(b) + " --diff 2>&1");
  const auto at = r.out.find("Peak SNR = ");
  if (at != std::string::npos) return std::stod(r.out.substr(at + 11));
  EXPECT_NE(r.out.find("PASS"), std::string::npos) << r.out;
  return r.out.find("PASS") != std::string::npos ? INFINITY : 0;
}

std::uint32_t bcd(int h, int m, int s, int f) {
  auto two = [](int v) { return static_cast<std::uint32_t>((v / 10) << 4 | (v % 10)); };
  return two(h) << 24 | two(m) << 16 | two(s) << 8 | two(f);
}

struct DecodeCase {
  const char* name;
  int frames;
  const char* matrix;  // what the movie's tags (or its stream, or its size) call for
  const char* range;
  int colourCode;  // DPX transfer and colorimetric code the movie's colr tag gives (0: untagged)
  float rate = 24;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodedFrames : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodedFrames, AreFfmpegsPicturesWithTheMoviesTimecodeAndAnRgbHeader) {
  const DecodeCase& c = GetParam();
  const fs::path dir = freshDir(std::string("frames_") + c.name);
  const std::string movie = decodeFixture(c.name);
  const auto run = RunMov2dpx({"--decode", "-q", "-o", made(dir / "ours"), movie});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> expected;
  for (int k = 0; k < c.frames; ++k) expected.push_back((dir / "ours" / frameName(c.name, k)).string());
  ASSERT_EQ(SplitLines(run.out), expected);

  ffmpegDpx(movie, dir / "ffmpeg", c.matrix, c.range);
  const std::vector<double> psnr =
      ffmpegPsnr((dir / "ours" / (std::string(c.name) + "_%05d.dpx")).string(), (dir / "ffmpeg" / "%05d.dpx").string());
  ASSERT_EQ(psnr.size(), static_cast<std::size_t>(c.frames));

  const oracle::VideoFacts facts = oracle::Facts("decode/" + std::string(c.name));
  for (int k = 0; k < c.frames; ++k) {
    SCOPED_TRACE(expected[static_cast<std::size_t>(k)]);
    EXPECT_GE(psnr[static_cast<std::size_t>(k)], 50.0);
    EXPECT_GE(oiioPsnr(expected[static_cast<std::size_t>(k)], (dir / "ffmpeg" / refName(k)).string()), 50.0);

    dpx::HeaderReading h;
    std::string problem;
    ASSERT_TRUE(dpx::ReadHeaderFile(expected[static_cast<std::size_t>(k)], &h, &problem)) << problem;
    EXPECT_EQ(h.byteOrder, dpx::ByteOrder::bigEndian);
    EXPECT_EQ(h.header.imageInfo.pixelsPerLine, facts.width);
    EXPECT_EQ(h.header.imageInfo.numLines, facts.height);
    const DPXImageElementHeader& e = h.header.imageInfo.imageElement[0];
    EXPECT_EQ(e.descriptor, 50);
    EXPECT_EQ(e.bitDepth, 10);
    EXPECT_EQ(e.packing, 1);
    EXPECT_EQ(e.offset, 2048u);
    EXPECT_EQ(h.payloadOffset, 2048u);
    EXPECT_EQ(h.payloadSize, std::uint64_t{facts.width} * facts.height * 4);
    EXPECT_EQ(h.header.videoInfo.timeCode, bcd(1, 0, 0, k));
    // What the movie tells: its rate, its colour, the program; and the codec these bytes are.
    EXPECT_EQ(h.header.filmInfo.frameRate, c.rate);
    EXPECT_EQ(h.header.videoInfo.tSampleRate, c.rate);
    EXPECT_EQ(h.header.videoInfo.interlace, 0);
    EXPECT_EQ(e.transferCharacteristic, c.colourCode);
    EXPECT_EQ(e.colorimetricSpec, c.colourCode);
    EXPECT_EQ(std::string(h.header.fileInfo.creator).rfind("mov2dpx ", 0), 0u) << h.header.fileInfo.creator;
    EXPECT_EQ(std::string(e.description, strnlen(e.description, sizeof e.description)), "QuickTime R10k");
  }
  const auto iinfo = oracle::Run("iinfo -v " + oracle::Quote(expected.front()));
  EXPECT_NE(iinfo.out.find("dpx:TimeCode: \"01:00:00:00\""), std::string::npos) << iinfo.out;
  EXPECT_NE(iinfo.out.find("uint10"), std::string::npos) << iinfo.out;
}

INSTANTIATE_TEST_SUITE_P(Movies, DecodedFrames,
                         testing::Values(DecodeCase{"prores_hq", 6, "bt709", "tv", 6},
                                         DecodeCase{"mjpeg", 6, "bt601", "pc", 0},
                                         DecodeCase{"v210", 6, "bt709", "tv", 6},
                                         DecodeCase{"mp4v", 6, "bt601", "tv", 0},
                                         DecodeCase{"vp9", 6, "bt601", "tv", 0},
                                         DecodeCase{"avc_intra", 2, "bt709", "tv", 0, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// The DPX time code word of the label `frames` frames after 01:00:00:00, at 24 frames a second.
std::uint32_t labelAfterOneHour(int frames) { return bcd(1, frames / 1440, frames / 24 % 60, frames % 24); }

std::uint32_t timecodeOfFile(const std::string& path) {
  dpx::HeaderReading h;
  std::string problem;
  EXPECT_TRUE(dpx::ReadHeaderFile(path, &h, &problem)) << problem;
  return h.header.videoInfo.timeCode;
}

// H.264 and HEVC with B-frames: the decoder shows its pictures in another order than the samples
// come, and frame k is the k-th picture shown, as in ffmpeg's conversion, with the timecode of when
// it is shown: 01:00:00:00 on the first, each next one a frame on.
TEST(DecodeCommand, ReorderedPicturesAreWrittenInPictureOrder) {
  for (const std::string name : {"h264_bframes", "hevc_bframes"}) {
    SCOPED_TRACE(name);
    const fs::path dir = freshDir(name);
    const std::string movie = decodeFixture(name);
    const auto run = RunMov2dpx({"--decode", "-q", "-o", made(dir / "ours"), movie});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> files = SplitLines(run.out);
    ASSERT_EQ(files.size(), 36u);
    ffmpegDpx(movie, dir / "ffmpeg", "bt709", "tv");
    const std::vector<double> psnr =
        ffmpegPsnr((dir / "ours" / (name + "_%05d.dpx")).string(), (dir / "ffmpeg" / "%05d.dpx").string());
    ASSERT_EQ(psnr.size(), 36u);
    for (std::size_t k = 0; k < psnr.size(); ++k) {
      SCOPED_TRACE(files[k]);
      EXPECT_EQ(files[k], (dir / "ours" / frameName(name, static_cast<int>(k))).string());
      EXPECT_GE(psnr[k], 50.0);
      EXPECT_EQ(timecodeOfFile(files[k]), labelAfterOneHour(static_cast<int>(k)));
    }
  }
}

// Numbered by timecode, the first file is the first picture shown: 01:00:00:00 at 24 a second.
TEST(DecodeCommand, ReorderedPicturesAreNumberedFromTheFirstShown) {
  const fs::path dir = freshDir("h264_bframes_numbered");
  const auto run = RunMov2dpx(
      {"--decode", "-q", "--start-number", "timecode", "-o", made(dir), decodeFixture("h264_bframes")});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> files = SplitLines(run.out);
  ASSERT_EQ(files.size(), 36u);
  EXPECT_EQ(files.front(), (dir / frameName("h264_bframes", 86400)).string());
  EXPECT_EQ(timecodeOfFile(files.front()), labelAfterOneHour(0));
  EXPECT_EQ(files.back(), (dir / frameName("h264_bframes", 86435)).string());
}

// A BT.709-tagged movie is converted with BT.709, an untagged SD one with BT.601 and an untagged HD
// one with BT.709: each matches ffmpeg's conversion with that matrix and clearly not the other's.
TEST(DecodeCommand, TheMatrixIsTheTagsElseTheSizes) {
  struct Case {
    const char* name;
    const char* matrix;
    const char* other;
  };
  for (const Case& c : {Case{"prores_hq", "bt709", "bt601"}, Case{"sd_untagged", "bt601", "bt709"},
                        Case{"hd_untagged", "bt709", "bt601"}}) {
    SCOPED_TRACE(c.name);
    const fs::path dir = freshDir(std::string("matrix_") + c.name);
    const std::string movie = decodeFixture(c.name);
    const auto run = RunMov2dpx({"--decode", "-q", "-o", dir.string(), movie});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ffmpegDpx(movie, dir / "right", c.matrix, "tv");
    ffmpegDpx(movie, dir / "other", c.other, "tv");
    const std::string ours = (dir / (std::string(c.name) + "_%05d.dpx")).string();
    for (const double p : ffmpegPsnr(ours, (dir / "right" / "%05d.dpx").string())) EXPECT_GE(p, 50.0);
    for (const double p : ffmpegPsnr(ours, (dir / "other" / "%05d.dpx").string())) EXPECT_LT(p, 40.0);
  }
}

// A range of frames holds the pictures a full run gives those frames, whether the samples decode
// alone (ProRes: only the range is sent) or need the ones before them (H.264).
TEST(DecodeCommand, ARangeOfFramesHoldsTheFullRunsPictures) {
  for (const std::string name : {"prores_hq", "h264_bframes"}) {
    SCOPED_TRACE(name);
    const fs::path dir = freshDir("range_" + name);
    const auto full = RunMov2dpx({"--decode", "-q", "-o", made(dir / "full"), decodeFixture(name)});
    ASSERT_EQ(full.exitStatus, 0) << full.err;
    const auto range =
        RunMov2dpx({"--decode", "-q", "--frames", "3-4", "-o", made(dir / "range"), decodeFixture(name)});
    ASSERT_EQ(range.exitStatus, 0) << range.err;
    const std::vector<std::string> expected = {(dir / "range" / frameName(name, 3)).string(),
                                               (dir / "range" / frameName(name, 4)).string()};
    ASSERT_EQ(SplitLines(range.out), expected);
    for (int k : {3, 4}) {
      const auto a = m2dtest::ReadFileBytes((dir / "range" / frameName(name, k)).string());
      const auto b = m2dtest::ReadFileBytes((dir / "full" / frameName(name, k)).string());
      ASSERT_GT(a.size(), 2048u);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(std::memcmp(a.data() + 2048, b.data() + 2048, a.size() - 2048), 0) << k;
      EXPECT_EQ(timecodeOfFile((dir / "range" / frameName(name, k)).string()), labelAfterOneHour(k)) << k;
    }
  }
}

TEST(DecodeCommand, ADamagedFrameFailsAloneAndTheRunExitsOne) {
  const fs::path dir = freshDir("damaged");
  const auto damaged = RunMov2dpx({"--decode", "-o", made(dir / "damaged"), decodeFixture("damaged_prores")});
  EXPECT_EQ(damaged.exitStatus, 1);
  EXPECT_NE(damaged.err.find("could not decode frame 2"), std::string::npos) << damaged.err;
  std::vector<std::string> expected;
  for (int k : {0, 1, 3, 4, 5}) expected.push_back((dir / "damaged" / frameName("damaged_prores", k)).string());
  EXPECT_EQ(SplitLines(damaged.out), expected);
  EXPECT_FALSE(fs::exists(dir / "damaged" / frameName("damaged_prores", 2)));

  // The frames around it are the intact movie's.
  const auto intact = RunMov2dpx({"--decode", "-q", "-o", made(dir / "intact"), decodeFixture("prores_hq")});
  ASSERT_EQ(intact.exitStatus, 0) << intact.err;
  for (int k : {0, 1, 3, 4, 5}) {
    const auto a = m2dtest::ReadFileBytes((dir / "damaged" / frameName("damaged_prores", k)).string());
    const auto b = m2dtest::ReadFileBytes((dir / "intact" / frameName("prores_hq", k)).string());
    ASSERT_GT(a.size(), 2048u);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data() + 2048, b.data() + 2048, a.size() - 2048), 0) << k;
  }
}

// 16-bit files, read by ffmpeg, hold ffmpeg's own conversion to planar 16-bit RGB. (Its DPX writer
// takes only packed 16-bit RGB, whose conversion from 4:2:0 strays from its own planar and 10-bit
// ones by hundreds of codes at colour edges, so it is no oracle.)
TEST(DecodeCommand, SixteenBitsPerComponent) {
  const fs::path dir = freshDir("depth16");
  const std::string movie = decodeFixture("mjpeg");
  const auto run = RunMov2dpx({"--decode-depth", "16", "-q", "-o", dir.string(), movie});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto read = oracle::Run("ffmpeg -nostdin -v error -i " + oracle::Quote((dir / "mjpeg_%05d.dpx").string()) +
                                " -f rawvideo -pix_fmt gbrp16le " + oracle::Quote((dir / "ours.gbrp16").string()));
  ASSERT_EQ(read.status, 0) << read.out;
  const auto ours = m2dtest::ReadFileBytes((dir / "ours.gbrp16").string());
  const auto ffmpeg = m2dtest::ReadFileBytes(moviefacts::FixturePath("decode/mjpeg.gbrp16"));
  const std::size_t frameBytes = 160 * 90 * 3 * 2;
  ASSERT_EQ(ours.size(), 6 * frameBytes);
  ASSERT_EQ(ffmpeg.size(), ours.size());
  for (std::size_t f = 0; f < 6; ++f) {
    double squares = 0;
    for (std::size_t i = f * frameBytes; i < (f + 1) * frameBytes; i += 2) {
      const double d = double(ours[i] | ours[i + 1] << 8) - double(ffmpeg[i] | ffmpeg[i + 1] << 8);
      squares += d * d;
    }
    const double mse = squares / double(frameBytes / 2);
    EXPECT_TRUE(mse == 0 || 10 * std::log10(65535.0 * 65535.0 / mse) >= 50.0) << f << " mse " << mse;
  }
  dpx::HeaderReading h;
  std::string problem;
  ASSERT_TRUE(dpx::ReadHeaderFile((dir / "mjpeg_00000.dpx").string(), &h, &problem)) << problem;
  EXPECT_EQ(h.header.imageInfo.imageElement[0].bitDepth, 16);
  EXPECT_EQ(h.header.imageInfo.imageElement[0].packing, 0);
  EXPECT_EQ(h.payloadSize, 160u * 90u * 6u);
}

// Decoded files say which codec their bytes are (r10k, b48r), not the one they were decoded from:
// put back into a movie, they give one of that codec whose samples are the files' image data.
TEST(DecodeCommand, DecodedFilesBecomeAMovieOfTheirOwnCodec) {
  struct Case {
    const char* depth;
    const char* codec;
  };
  // R10k, whose word layout the files have (ffmpeg decodes r10k with another).
  for (const Case& c : {Case{"10", "R10k"}, Case{"16", "b48r"}}) {
    SCOPED_TRACE(c.codec);
    const fs::path dir = freshDir(std::string("rewrap_") + c.depth);
    const auto run =
        RunMov2dpx({"--decode-depth", c.depth, "-q", "-o", made(dir / "files"), decodeFixture("prores_hq")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string movie = (dir / "again.mov").string();
    const auto back = RunMov2dpx({"to-movie", (dir / "files").string(), "-o", movie});
    ASSERT_EQ(back.exitStatus, 0) << back.err;
    const auto probe = oracle::Run(
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of "
        "csv=p=0 " +
        oracle::Quote(movie));
    EXPECT_EQ(m2dtest::TrimEnd(probe.out), c.codec);
    const auto packets =
        oracle::Run("ffmpeg -nostdin -v error -i " + oracle::Quote(movie) + " -map 0:v -c copy -f framemd5 -");
    const std::vector<std::string> hashes = oracle::FramemdHashes(packets.out);
    const std::vector<std::string> files = SplitLines(run.out);
    ASSERT_EQ(hashes.size(), files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
      const auto file = m2dtest::ReadFileBytes(files[k]);
      EXPECT_EQ(m2dtest::Md5Hex(std::span(file).subspan(2048)), hashes[k]) << files[k];
    }
    // The movie decodes to the pictures the files hold.
    const auto pictures = [](const std::string& input) {
      return oracle::FramemdHashes(
          oracle::Run("ffmpeg -nostdin -v error " + input + " -map 0:v -pix_fmt rgb48le -f framemd5 -").out);
    };
    const std::vector<std::string> fromMovie = pictures("-i " + oracle::Quote(movie));
    EXPECT_EQ(fromMovie.size(), files.size());
    EXPECT_EQ(fromMovie,
              pictures("-f image2 -start_number 0 -i " + oracle::Quote((dir / "files" / "prores_hq_%05d.dpx").string())));
  }
}

// 10-bit RGB frames are already what decoding makes: they are copied, sample bytes unchanged.
TEST(DecodeCommand, TenBitRgbMoviesAreCopied) {
  const fs::path dir = freshDir("r10k");
  const auto run = RunMov2dpx({"--decode", "-q", "-o", dir.string(), moviefacts::FixturePath("r210_25_tc.mov")});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const oracle::VideoFacts facts = oracle::Facts("r210_25_tc");
  const std::vector<std::string> paths = SplitLines(run.out);
  ASSERT_EQ(paths.size(), facts.packets.size());
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const auto file = m2dtest::ReadFileBytes(paths[k]);
    ASSERT_EQ(file.size(), 2048 + facts.packets[k].size);
    EXPECT_EQ(m2dtest::Md5Hex(std::span(file).subspan(2048)), facts.packetMd5[k]) << paths[k];
  }
}

TEST(DecodeCommand, InfoSaysWhetherDecodingIsNeededAndPossible) {
  const auto prores = RunMov2dpx({"info", decodeFixture("prores_hq")});
  EXPECT_EQ(prores.exitStatus, 0);
  EXPECT_NE(prores.out.find("  --decode: needed for RGB images of codec apch; this build decodes it, its pictures at 10 "
                            "bits per component\n"),
            std::string::npos)
      << prores.out;
  const auto r10k = RunMov2dpx({"info", moviefacts::FixturePath("r10k_24_tc.mov")});
  EXPECT_NE(r10k.out.find("  --decode: not needed, the frames are 10-bit RGB"), std::string::npos) << r10k.out;
}

TEST(DecodeCommand, DecodingOptionsRefuseOtherValues) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--decode-depth", "8", "x.mov"}, std::vector<std::string>{"--decode-depth="},
        std::vector<std::string>{"--colour-matrix", "bt470", "x.mov"},
        std::vector<std::string>{"--colour-range", "tv", "x.mov"}}) {
    const auto run = RunMov2dpx(args);
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find(args.front().substr(0, 14)), std::string::npos) << run.err;
  }
}

#else

TEST(DecodeCommand, ABuildWithoutDecodersRefusesDecodeAndSaysSo) {
  const auto run = RunMov2dpx({"--decode", decodeFixture("prores_hq")});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("built without decoders"), std::string::npos) << run.err;
  const auto info = RunMov2dpx({"info", decodeFixture("prores_hq")});
  EXPECT_NE(info.out.find("this mov2dpx was built without decoders"), std::string::npos) << info.out;
}

#endif

}  // namespace
