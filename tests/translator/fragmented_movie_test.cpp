// Fragmented movies convert as the same content muxed plainly does: ffmpeg's frag_r10k_24_tc holds
// r10k_24_tc's 48 frames and its timecode track in four fragments after an empty movie atom.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/MyMovie.h"
#include "platform/foundation/url.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using trtest::Bytes;

namespace {

constexpr char kFragmented[] = "frag_r10k_24_tc";
constexpr char kPlain[] = "r10k_24_tc";

int CountTopLevel(const std::string& path, const std::string& type) {
  int n = 0;
  for (const m2dtest::TopAtom& a : m2dtest::TopLevelAtoms(path)) n += a.type == type ? 1 : 0;
  return n;
}

// The fixture converted as DIR/clip.mov, so that two fixtures' files carry the same names.
std::vector<std::string> Convert(const std::string& fixture, const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path movie = dir / "clip.mov";
  fs::copy_file(moviefacts::FixturePath(fixture + ".mov"), movie, fs::copy_options::overwrite_existing);
  m2dtest::LogCapture quiet;
  QTToDPXTranslator tr;
  tr.translateQtToDpx(movie.string(), dir.string(), ".dpx", false, nullptr);
  EXPECT_EQ(tr.error(), 0) << fixture;
  return tr.filePathsArray();
}

// A DPX file with its creation time blanked: what two conversions of the same content share.
Bytes WithoutCreationTime(Bytes file) {
  if (file.size() < 2048) return file;
  std::memset(file.data() + 136, 0, 24);
  return file;
}

TEST(FragmentedMovie, ConvertsToTheFilesOfThePlainMovie) {
  const std::string fragmented = moviefacts::FixturePath(std::string(kFragmented) + ".mov");
  ASSERT_EQ(CountTopLevel(fragmented, "moof"), 4) << "the fixture is no four-fragment movie";
  const fs::path dir = trtest::freshDir("fragmented_vs_plain");
  const std::vector<std::string> fromFragments = Convert(kFragmented, dir / "fragmented");
  const std::vector<std::string> fromPlain = Convert(kPlain, dir / "plain");
  ASSERT_EQ(fromFragments.size(), 48u);
  ASSERT_EQ(fromPlain.size(), 48u);
  for (std::size_t k = 0; k < fromPlain.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const Bytes a = m2dtest::ReadFileBytes(fromFragments[k]);
    const Bytes b = m2dtest::ReadFileBytes(fromPlain[k]);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(trtest::readBE32(a, 1920), trtest::readBE32(b, 1920)) << "timecode";
    EXPECT_TRUE(std::equal(a.begin() + 2048, a.end(), b.begin() + 2048)) << "payload";
    EXPECT_EQ(WithoutCreationTime(a), WithoutCreationTime(b)) << "header";
  }
  EXPECT_EQ(trtest::readBE32(m2dtest::ReadFileBytes(fromFragments.front()), 1920), 0x01000000u);
  EXPECT_EQ(trtest::readBE32(m2dtest::ReadFileBytes(fromFragments.back()), 1920), 0x01000123u);
}

// Written again, a fragmented movie is a plain one: its samples indexed in its movie atom, no
// fragments, the same packets and timecode for ffmpeg.
TEST(FragmentedMovie, FlattenedIsAPlainMovieOfTheSamePackets) {
  const std::string fragmented = moviefacts::FixturePath(std::string(kFragmented) + ".mov");
  const std::string flat = (trtest::freshDir("fragmented_flattened") / "flat.mov").string();
  MyMovie movie;
  ASSERT_NE(movie.initWithURL(*ns::NSURL::fileURLWithPath(fragmented), true), nullptr);
  ASSERT_EQ(movie.frameCount(), 48);
  ASSERT_EQ(movie.flattenToFile(flat, qt::FOUR_CHAR_CODE("TVOD")), qt::noErr);
  EXPECT_EQ(CountTopLevel(flat, "moof"), 0);
  EXPECT_EQ(m2dtest::PacketHashes(flat, "0:v:0"), m2dtest::PacketHashes(fragmented, "0:v:0"));
  EXPECT_EQ(m2dtest::ProbeVideoTimecode(flat), "01:00:00:00");
  MyMovie again;
  ASSERT_NE(again.initWithURL(*ns::NSURL::fileURLWithPath(flat), true), nullptr);
  EXPECT_EQ(again.frameCount(), 48);
  for (std::int32_t k : {0, 23, 47}) EXPECT_EQ(again.dpxTimecodeForFrame(k), movie.dpxTimecodeForFrame(k)) << k;
}

}  // namespace
