// The default DPX headers of ffmpeg-made movies, held against what ffprobe says of the movie and
// what ffmpeg's and OpenImageIO's DPX readers make of the files: the movie's rate, fields, pixel
// aspect, colour and timecode, and for every uncompressed codec a DPX form describes, the movie's
// own frames decoded from the unchanged samples.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/md5.h"
#include "tests/translator/ffmpeg_oracle.h"
#include "tests/translator/fixture_conversion.h"
#include "tests/translator/translator_harness.h"

using trtest::Bytes;

namespace {

float beFloat(const Bytes& b, std::size_t off) { return std::bit_cast<float>(trtest::readBE32(b, off)); }

std::string streamValue(const std::string& fixture, const std::string& key) {
  const auto streams = moviefacts::Streams(fixture);
  return moviefacts::StreamValue(streams, moviefacts::VideoStreamIndex(streams), key).value_or("");
}

// "24000/1001" as the single-precision rate a header holds.
float rateOf(const std::string& fraction) {
  const auto slash = fraction.find('/');
  return static_cast<float>(std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1)));
}

// ffprobe's view of every frame of a DPX sequence read with ffmpeg's DPX decoder, by frame number:
// key ("sample_aspect_ratio", "color_transfer", "tags.timecode", ...) -> value.
std::vector<std::map<std::string, std::string>> decodedFrames(const std::string& sequenceInput) {
  const auto r =
      oracle::Run("ffprobe -v error " + sequenceInput +
                  " -show_entries frame=sample_aspect_ratio,color_transfer,color_primaries:frame_tags=timecode"
                  " -of flat");
  EXPECT_EQ(r.status, 0) << sequenceInput;
  std::vector<std::map<std::string, std::string>> frames;
  const std::regex line(R"re(frames\.frame\.(\d+)\.([a-z_.]+)="(.*)")re");
  std::istringstream in(r.out);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    const std::size_t k = std::stoul(m[1]);
    if (frames.size() <= k) frames.resize(k + 1);
    frames[k][m[2]] = m[3];
  }
  return frames;
}

// ffmpeg's names of the colour codes our headers write, as it reads them from a DPX file.
DPX_U8 dpxCodeOf(const std::string& ffmpegName) {
  if (ffmpegName == "bt709") return 6;
  return 0;
}

}  // namespace

TEST(MovieHeaderOracle, R10kHeadersCarryTheMovieRateFieldsAspectColourAndTimecode) {
  // Each fixture's rate, fields, aspect and colour come from ffprobe's view of the movie.
  const char* const fixtures[] = {"r10k_24_tc", "r10k_23976",  "r10k_25_tc",    "r10k_2997df_tc",
                                  "r10k_pasp",  "r10k_fields", "colr_gama_pasp"};
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    const oracle::VideoFacts facts = oracle::Facts(name);
    const float rate = rateOf(streamValue(name, "r_frame_rate"));
    const std::string fieldOrder = streamValue(name, "field_order");
    const bool interlaced = fieldOrder == "tt" || fieldOrder == "bb" || fieldOrder == "tb" || fieldOrder == "bt";
    const DPX_U8 firstField = fieldOrder == "tt" || fieldOrder == "bt" ? 1 : interlaced ? 2 : 0;
    std::string sar = streamValue(name, "sample_aspect_ratio");
    if (sar.empty() || sar == "0:1") sar = "1:1";
    const std::string transfer = streamValue(name, "color_transfer");
    const std::string primaries = streamValue(name, "color_primaries");
    const std::vector<moviefacts::Label> labels = oracle::FrameLabels(facts);

    const trtest::Converted c = trtest::ConvertFixture(name, std::string("header_") + name);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.paths.size(), facts.packets.size());
    for (const std::string& path : c.paths) {
      SCOPED_TRACE(path);
      const Bytes file = m2dtest::ReadFileBytes(path);
      ASSERT_GE(file.size(), 2048u);
      EXPECT_EQ(beFloat(file, 1724), rate);  // frameRate
      EXPECT_EQ(beFloat(file, 1940), rate);  // tSampleRate
      EXPECT_EQ(file[1928], interlaced ? 1 : 0);
      EXPECT_EQ(file[1929], firstField);
      EXPECT_EQ(std::to_string(trtest::readBE32(file, 1628)) + ":" + std::to_string(trtest::readBE32(file, 1632)), sar);
      EXPECT_EQ(file[780 + 21], dpxCodeOf(transfer));
      EXPECT_EQ(file[780 + 22], dpxCodeOf(primaries));
    }

    // ffmpeg's DPX decoder: the movie's own frames, aspect, colour and, on every frame, timecode.
    const std::string sequence = trtest::SequenceInput(c.dir, name);
    EXPECT_EQ(trtest::DecodedHashes(sequence), trtest::DecodedHashes(trtest::MovieInput(name)));
    const auto frames = decodedFrames(sequence);
    ASSERT_EQ(frames.size(), c.paths.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
      SCOPED_TRACE(k);
      const auto value = [&](const std::string& key) {
        const auto it = frames[k].find(key);
        return it == frames[k].end() ? std::string("(none)") : it->second;
      };
      EXPECT_EQ(value("sample_aspect_ratio"), sar);
      if (dpxCodeOf(transfer) != 0) {
        EXPECT_EQ(value("color_transfer"), transfer);
        EXPECT_EQ(value("color_primaries"), primaries);
      }
      // Without a timecode track the word says none (all bits set), which ffmpeg's decoder reads as
      // 00:00:00;00 once a frame rate is defined; OpenImageIO shows no timecode.
      if (!labels.empty()) {
        // The word is plain BCD, without the drop-frame flag: the decoder separates with ':'.
        EXPECT_EQ(value("tags.timecode"), oracle::LabelText(labels[k]));
      }
    }
  }
}

TEST(MovieHeaderOracle, UncompressedCodecsDecodeToTheMovieFrames) {
  const struct {
    const char* fixture;
    const char* pixFmt;  // a planar format both the movie and the files reach without loss
    bool ffmpeg;         // ffmpeg's DPX decoder reads it (it ignores end-of-line padding)
    std::optional<oracle::OiioLayout> oiio;
    int bits;
  } cases[] = {
      {"r210_320", "gbrp10le", true, oracle::OiioLayout::rgb, 10},
      {"r210_360", "gbrp10le", false, oracle::OiioLayout::rgb, 10},
      {"avrp_360", "gbrp10le", false, oracle::OiioLayout::rgb, 10},
      {"raw_b48r", "gbrp16le", true, oracle::OiioLayout::rgb, 16},
      {"raw_rgb24", "gbrp", true, oracle::OiioLayout::rgb, 8},
      {"raw_rgba", "gbrap", true, oracle::OiioLayout::rgba, 8},
      {"raw_abgr", "gbrap", true, oracle::OiioLayout::rgba, 8},
      {"raw_b16g", "gray16le", true, oracle::OiioLayout::luma, 16},
      {"raw_2vuy", "yuv422p", true, oracle::OiioLayout::cbycry, 8},
      {"v408", "yuva444p", true, oracle::OiioLayout::cbycra, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const oracle::VideoFacts facts = oracle::Facts(c.fixture);
    const trtest::Converted conv = trtest::ConvertFixture(c.fixture, std::string("form_") + c.fixture);
    ASSERT_EQ(conv.status, 0);
    ASSERT_EQ(conv.paths.size(), facts.packets.size());
    const std::vector<std::string> movie = trtest::DecodedHashes(trtest::MovieInput(c.fixture), c.pixFmt);
    ASSERT_EQ(movie.size(), conv.paths.size());

    // The files record the codec they hold.
    const Bytes first = m2dtest::ReadFileBytes(conv.paths.front());
    ASSERT_GE(first.size(), 2048u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data() + 780 + 40)), "QuickTime " + facts.codecTag);

    if (c.ffmpeg) {
      EXPECT_EQ(trtest::DecodedHashes(trtest::SequenceInput(conv.dir, c.fixture), c.pixFmt), movie);
    }
    if (c.oiio) {
      const auto frames = oracle::OiioFrames(conv.paths, *c.oiio, c.bits);
      ASSERT_EQ(frames.size(), conv.paths.size());
      for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(frames[k].empty());
        EXPECT_EQ(m2dtest::Md5Hex(frames[k]), movie[k]);
      }
    }
  }
}

TEST(MovieHeaderOracle, CodecsNoDpxFormDescribesAreCopiedBehindAHeaderThatSaysSo) {
  for (const char* name : {"prores_25", "mjpeg_23976", "v210_2997df_tc", "v410", "v308", "raw_b64a"}) {
    SCOPED_TRACE(name);
    const oracle::VideoFacts facts = oracle::Facts(name);
    m2dtest::LogCapture log;
    const trtest::Converted c = trtest::ConvertFixture(name, std::string("not_an_image_") + name);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.paths.size(), facts.packets.size());
    EXPECT_EQ(log.count("Warning: "), 1u);
    const auto warning = std::find_if(log.messages.begin(), log.messages.end(),
                                      [](const std::string& l) { return l.starts_with("Warning: "); });
    ASSERT_NE(warning, log.messages.end());
    EXPECT_NE(warning->find("codec " + facts.codecTag), std::string::npos) << *warning;
    for (std::size_t k = 0; k < c.paths.size(); ++k) {
      const Bytes file = m2dtest::ReadFileBytes(c.paths[k]);
      ASSERT_EQ(file.size(), 2048 + facts.packets[k].size);
      EXPECT_EQ(file[780 + 20], 0xFF);  // components undefined
      EXPECT_EQ(file[780 + 23], 0xFF);  // bit depth undefined
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 780 + 40)), "QuickTime " + facts.codecTag);
    }
    // No reader takes them for pictures.
    const auto decoded =
        oracle::Run("ffmpeg -nostdin -v error " + trtest::SequenceInput(c.dir, name) + " -f framemd5 - 2>/dev/null");
    EXPECT_TRUE(oracle::FramemdHashes(decoded.out).empty()) << decoded.out;
    EXPECT_NE(oracle::Run("oiiotool " + oracle::Quote(c.paths.front()) + " -o " +
                          oracle::Quote((c.dir / "read.tif").string()) + " 2>&1")
                  .status,
              0);
    EXPECT_NE(oracle::Run("convert " + oracle::Quote(c.paths.front()) + " " +
                          oracle::Quote((c.dir / "read.png").string()) + " 2>&1")
                  .status,
              0);

    m2dtest::LogCapture strictLog;
    const trtest::Converted refused = trtest::ConvertFixture(name, std::string("refused_") + name, {.strict = true});
    EXPECT_EQ(refused.status, QTToDPXTranslator::kStatusNotAnImage);
    EXPECT_TRUE(refused.paths.empty());
    EXPECT_TRUE(trtest::entries(refused.dir).empty());
    EXPECT_EQ(strictLog.count("Error: "), 1u);
  }
}
