// The translator on movies that ffmpeg made: one DPX per frame whose payload is ffmpeg's packet, bit
// for bit, behind a header that ffmpeg's and OpenImageIO's DPX readers take as we mean it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/md5.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/ffmpeg_oracle.h"
#include "tests/translator/fixture_conversion.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using trtest::Bytes;

namespace {

// Every fixture the script makes; each has one video track.
const char* const kFixtures[] = {
    "r10k_24_tc",      "r10k_24_notc",      "r10k_12",         "r10k_15",     "r10k_30",
    "r10k_50",         "r10k_60",           "r10k_23976",      "r210_25_tc",  "v210_2997df_tc",
    "v210_2997df_10min", "r10k_2997ndf_tc", "prores_25",       "mjpeg_23976", "r10k_5994df_tc",
    "audio_first",     "faststart",         "interlaced",      "colr_gama_pasp", "closed_caption",
    "empty_edit",      "r10k_24_100",       "r10k_24_wrap",    "r10k_2997df_wrap",
    "r10k_25_tc",      "r10k_2997df_tc",    "r10k_pasp",       "r10k_fields",
    "r210_320",        "r210_360",          "avrp_360",        "raw_2vuy",    "raw_rgb24",
    "raw_rgba",        "raw_abgr",          "raw_b48r",        "raw_b16g",    "v408",
    "v410",            "v308",              "raw_b64a",
    "frag_r10k_24_tc", "frag_moof_base",
};

// The tag is compared as ffprobe printed it, so both spellings count. A fixture with any other tag
// is skipped by the decode test below, because its payload need not match the 10-bit RGB words the
// header announces.
bool isR10k(const oracle::VideoFacts& f) { return f.codecTag == "R10k" || f.codecTag == "r10k"; }

using trtest::ConvertFixture;
using trtest::Converted;
using trtest::DecodedHashes;
using trtest::FrameName;

}  // namespace

// With the plain header, the template exactly: 10-bit RGB method A over whatever the codec stores.
TEST(FfmpegFixtureConversion, OneDpxPerFrameHoldingThePacketBehindABigEndianHeader) {
  // The date and time up to the seconds take 19 characters; the trailing .* accepts whatever
  // follows, so the length check further down is what bounds it.
  const std::regex dateTime(R"(\d{4}:\d\d:\d\d:\d\d:\d\d:\d\d.*)");
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const oracle::VideoFacts facts = oracle::Facts(name);
    ASSERT_FALSE(facts.packets.empty());
    // packetMd5 is indexed by packet number below, so the two lists must pair up one to one.
    ASSERT_EQ(facts.packetMd5.size(), facts.packets.size());
    const Bytes movie = m2dtest::ReadFileBytes(moviefacts::FixturePath(std::string(name) + ".mov"));
    // Holds either one label per packet or nothing at all, which is why labels[k] needs only the
    // empty() check.
    const std::vector<moviefacts::Label> labels = oracle::FrameLabels(facts);

    const Converted c = ConvertFixture(name, name, {.plainHeader = true});
    ASSERT_EQ(c.status, 0);
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < facts.packets.size(); ++k) expected.push_back((c.dir / FrameName(name, k)).string());
    // Compares whole paths in order, so a missing, extra or misplaced frame stops the test here,
    // before expected[k] is opened.
    ASSERT_EQ(c.paths, expected);
    EXPECT_EQ(trtest::entries(c.dir).size(), expected.size());  // nothing else, no temporary left

    for (std::size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      const Bytes file = m2dtest::ReadFileBytes(expected[k]);
      const moviefacts::Packet& p = facts.packets[k];
      // A packet of 12288 bytes must give a file of 14336. This has to be an ASSERT, since the
      // span on the next line reads p.size bytes from offset 2048.
      ASSERT_EQ(file.size(), 2048 + p.size);
      const std::span<const std::uint8_t> payload(file.data() + 2048, p.size);
      // The payload is checked twice: against the hash of ffmpeg's stream copy, and against the
      // movie's own bytes at the packet's offset.
      EXPECT_EQ(m2dtest::Md5Hex(payload), facts.packetMd5[k]);
      ASSERT_LE(p.pos + p.size, movie.size());
      EXPECT_EQ(std::memcmp(payload.data(), movie.data() + p.pos, p.size), 0);

      // The magic in this byte order marks a big-endian header, so the numbers below are read with
      // readBE32.
      EXPECT_EQ(std::memcmp(file.data(), "SDPX", 4), 0);
      EXPECT_EQ(trtest::readBE32(file, 4), 2048u);         // imageDataOffset
      // Building the string from a char pointer stops at the first zero byte, so the text fields
      // are compared up to their terminator only.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 8)), "V1.0");
      EXPECT_EQ(trtest::readBE32(file, 16), file.size());  // fileSize
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 36)), FrameName(name, k));
      const std::string created(reinterpret_cast<const char*>(file.data() + 136));
      // The field has 24 bytes, so 23 characters leave room for the terminating zero; a longer
      // result would have run on into the next field.
      EXPECT_LE(created.size(), 23u);
      EXPECT_TRUE(std::regex_match(created, dateTime)) << created;
      EXPECT_EQ(trtest::readBE32(file, 772), facts.width);
      EXPECT_EQ(trtest::readBE32(file, 776), facts.height);
      EXPECT_EQ(trtest::readBE32(file, 1424), facts.width);   // xOrigSize
      EXPECT_EQ(trtest::readBE32(file, 1428), facts.height);  // yOrigSize
      EXPECT_EQ(trtest::readBE32(file, 780 + 28), 2048u);     // element 0 offset
      EXPECT_EQ(file[780 + 20], 50);                          // RGB
      EXPECT_EQ(file[780 + 23], 10);                          // bit depth
      // The field is a big-endian 16-bit number: bytes 0 and 1 give 0 << 8 | 1, which is 1.
      EXPECT_EQ(file[780 + 24] << 8 | file[780 + 25], 1);     // packing: filled to 32-bit words, method A
      const std::uint32_t timeCode = trtest::readBE32(file, 1920);
      if (labels.empty()) {
        // All bits set is how DPX marks a field as undefined, expected when the movie's video
        // stream has no timecode tag.
        EXPECT_EQ(timeCode, 0xFFFFFFFFu);
      } else {
        EXPECT_EQ(timeCode, moviefacts::Word(labels[k], facts.timecodeFps)) << oracle::LabelText(labels[k]);
      }
    }
  }
}

TEST(FfmpegFixtureConversion, R10kDpxDecodeInFfmpegLikeTheMovieAndReadInOpenImageIo) {
  int checked = 0;
  for (const char* name : kFixtures) {
    const oracle::VideoFacts facts = oracle::Facts(name);
    if (!isR10k(facts)) continue;
    SCOPED_TRACE(name);
    ++checked;
    // The prefix gives this test its own output folder, apart from the one the header test uses
    // for the same fixture.
    const Converted c = ConvertFixture(name, std::string("decode_") + name);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.paths.size(), facts.packets.size());

    // Both inputs are decoded to the same 10-bit planar format, so their frame hashes can be
    // compared directly and no sample bits are rounded away.
    const auto fromMovie = DecodedHashes("-i " + oracle::Quote(moviefacts::FixturePath(std::string(name) + ".mov")));
    const auto fromDpx =
        DecodedHashes("-f image2 -start_number 0 -i " + oracle::Quote((c.dir / (std::string(name) + "_%05d.dpx")).string()));
    // Two empty lists would compare equal, so the movie's own decoding must first yield one hash
    // per packet.
    ASSERT_EQ(fromMovie.size(), facts.packets.size());
    EXPECT_EQ(fromDpx, fromMovie);

    // The lambda is called on the spot to list every quoted path, so a single iinfo run covers the
    // whole sequence.
    const auto iinfo = oracle::Run("iinfo -v " + [&] {
      std::string args;
      for (const auto& p : c.paths) args += oracle::Quote(p) + " ";
      return args;
    }());
    ASSERT_EQ(iinfo.status, 0);
    const auto infos = oracle::ParseIinfo(iinfo.out);
    ASSERT_EQ(infos.size(), c.paths.size());
    const std::vector<moviefacts::Label> labels = oracle::FrameLabels(facts);
    // OpenImageIO shows the word's frames digits as they are, which above 30 labels a second count
    // frame pairs (SMPTE 12M), and no drop-frame mark.
    const auto readable = [&](moviefacts::Label l) {
      // At 60 labels a second, 10:00:00;47 becomes 10:00:00:23: the frame number is halved and,
      // with drop cleared, LabelText writes a colon. The label is a copy, so labels keeps its
      // values.
      if (facts.timecodeFps > 30) l.f /= 2;
      l.drop = false;
      return l;
    };
    const std::string size = std::to_string(facts.width) + " x " + std::to_string(facts.height);
    for (std::size_t k = 0; k < c.paths.size(); ++k) {
      SCOPED_TRACE(k);
      const auto it = infos.find(FrameName(name, k));
      ASSERT_NE(it, infos.end());
      const oracle::ImageInfo& info = it->second;
      std::string summary = info.summary;
      // iinfo pads the dimensions, as in "64 x   48"; runs of spaces shrink to one before the
      // comparison.
      summary = std::regex_replace(summary, std::regex(" +"), " ");
      EXPECT_EQ(summary, size + ", 3 channel, uint10 dpx");
      // The inner quotes belong to the value, as ParseIinfo keeps the text after the colon
      // unchanged. An absent attribute becomes an empty string and fails the comparison, where
      // at() alone would throw.
      EXPECT_EQ(info.attributes.count("dpx:Packing") ? info.attributes.at("dpx:Packing") : "", "\"Filled, method A\"");
      EXPECT_EQ(info.attributes.count("oiio:BitsPerSample") ? info.attributes.at("oiio:BitsPerSample") : "", "10");
      const auto tc = info.attributes.find("smpte:TimeCode");
      if (labels.empty()) {
        EXPECT_EQ(tc, info.attributes.end());
      } else {
        ASSERT_NE(tc, info.attributes.end());
        EXPECT_EQ(tc->second, oracle::LabelText(readable(labels[k])));
      }
    }
    // oiiotool, the other OpenImageIO reader people use, agrees on the first frame.
    const auto tool = oracle::Run("oiiotool --info -v " + oracle::Quote(c.paths.front()));
    ASSERT_EQ(tool.status, 0);
    EXPECT_NE(tool.out.find("uint10 dpx"), std::string::npos) << tool.out;
    EXPECT_NE(tool.out.find("Filled, method A"), std::string::npos) << tool.out;
    if (!labels.empty()) {
      EXPECT_NE(tool.out.find("smpte:TimeCode: " + oracle::LabelText(readable(labels[0]))), std::string::npos)
          << tool.out;
    }
  }
  // Guards against passing with nothing checked, should the tag filter skip the fixtures.
  EXPECT_GE(checked, 10);  // the r10k fixtures, drop-frame ones included
}

TEST(FfmpegFixtureConversion, LittleEndianSamplesGetALittleEndianHeaderThatStillDecodes) {
  // The r10k fixture's samples with every 32-bit word reversed, in a movie whose DpxE says 0
  // (little-endian data): the DPX files must decode in ffmpeg to the original movie's frames.
  const std::string name = "r10k_24_tc";
  const oracle::VideoFacts facts = oracle::Facts(name);
  const Bytes original = m2dtest::ReadFileBytes(moviefacts::FixturePath(name + ".mov"));
  const fs::path dir = trtest::freshDir("ffmpeg_little_endian");

  m2dtest::VideoShape shape;
  shape.width = static_cast<std::int16_t>(facts.width);
  shape.height = static_cast<std::int16_t>(facts.height);
  shape.extensions = {m2dtest::ext::dpxE(0)};
  // The duration is arbitrary here: only the hash column of framemd5 is compared, not the
  // timestamps.
  shape.durations.assign(facts.packets.size(), 100);
  for (const auto& p : facts.packets) {
    Bytes swapped(original.begin() + static_cast<std::ptrdiff_t>(p.pos),
                  original.begin() + static_cast<std::ptrdiff_t>(p.pos + p.size));
    // Bytes 11 22 33 44 become 44 33 22 11. The bound leaves a tail shorter than four bytes as it
    // is.
    for (std::size_t i = 0; i + 4 <= swapped.size(); i += 4) {
      std::swap(swapped[i], swapped[i + 3]);
      std::swap(swapped[i + 1], swapped[i + 2]);
    }
    shape.samples.push_back(std::move(swapped));
  }
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  ASSERT_EQ(b.write((dir / "le.mov").string()), qt::noErr) << b.firstError();

  QTToDPXTranslator tr;
  // Without an output folder the files land beside the movie and take its stem, hence the
  // le_%05d.dpx pattern in dir below.
  tr.translateQtToDpx((dir / "le.mov").string(), std::nullopt, ".dpx", false, nullptr);
  ASSERT_EQ(tr.error(), 0);
  ASSERT_EQ(tr.filePathsArray().size(), facts.packets.size());
  for (const std::string& p : tr.filePathsArray()) {
    const Bytes file = m2dtest::ReadFileBytes(p);
    ASSERT_GE(file.size(), 2048u);
    // The same magic with its bytes reversed announces a little-endian header, so the fields after
    // it are read with readLE32.
    EXPECT_EQ(std::memcmp(file.data(), "XPDS", 4), 0) << p;
    EXPECT_EQ(trtest::readLE32(file, 16), file.size()) << p;
    EXPECT_EQ(trtest::readLE32(file, 772), facts.width) << p;
  }
  // The reference is the untouched fixture, not le.mov, so the hashes agree only if the reader
  // undoes the byte reversal on the header's word.
  const auto fromMovie = DecodedHashes("-i " + oracle::Quote(moviefacts::FixturePath(name + ".mov")));
  const auto fromDpx = DecodedHashes("-f image2 -start_number 0 -i " + oracle::Quote((dir / "le_%05d.dpx").string()));
  ASSERT_EQ(fromMovie.size(), facts.packets.size());
  EXPECT_EQ(fromDpx, fromMovie);
}
