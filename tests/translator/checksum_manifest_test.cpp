// The translator's checksum option: each file's sum is the sum of the bytes that reached the disk,
// also for a sample too large to read whole (hashed in the pieces it is copied in) and with several
// writers; a manifest that cannot be written fails the movie and leaves its name as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pipeline/frame_file.h"
#include "platform/digest/checksum_file.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using digest::Algorithm;

namespace {

// A movie whose first frame is a sample past the size that is copied in pieces.
fs::path writeMovie(const fs::path& dir, const std::string& name) {
  m2dtest::VideoShape shape;  // r10k 16x8: a frame is 512 bytes; longer samples are written as they are
  shape.durations.assign(3, 100);
  shape.samples = {m2dtest::sampleBytes(0, 0, pipeline::kStreamedSampleBytes + 777), m2dtest::sampleBytes(0, 1, 512),
                   m2dtest::sampleBytes(0, 2, 512)};
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const fs::path movie = dir / name;
  EXPECT_EQ(b.write(movie.string()), qt::noErr) << b.firstError();
  return movie;
}

}  // namespace

TEST(TranslatorChecksum, EachLineIsTheSumOfTheFileOnDisk) {
  const fs::path dir = trtest::freshDir("checksum_sums");
  const fs::path movie = writeMovie(dir, "a.mov");
  for (const Algorithm algorithm : {Algorithm::md5, Algorithm::sha256, Algorithm::xxh128}) {
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(std::string(digest::AlgorithmName(algorithm)) + " with " + std::to_string(workers) + " writers");
      const fs::path out = dir / (std::string(digest::AlgorithmName(algorithm)) + std::to_string(workers));
      fs::create_directory(out);
      QTToDPXTranslator tr;
      tr.setOptions({.workers = workers, .checksum = algorithm});
      tr.translateQtToDpx(movie.string(), out.string(), ".dpx", false, nullptr);
      ASSERT_EQ(tr.error(), 0) << tr.failureReason();
      ASSERT_EQ(tr.filePathsArray().size(), 3u);

      digest::ChecksumFile manifest;
      std::string problem;
      ASSERT_TRUE(digest::ReadChecksumFile((out / ("a." + std::string(digest::AlgorithmName(algorithm)))).string(),
                                           &manifest, &problem))
          << problem;
      ASSERT_EQ(manifest.entries.size(), 3u);
      EXPECT_EQ(manifest.otherLines, 0u);
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(manifest.entries[k].name, fs::path(tr.filePathsArray()[k]).filename().string());
        EXPECT_EQ(manifest.entries[k].hex, digest::HexOf(algorithm, m2dtest::ReadFileBytes(tr.filePathsArray()[k])))
            << "frame " << k;
      }
      // Nothing but the three files and the manifest.
      EXPECT_EQ(trtest::entries(out).size(), 4u);
    }
  }
}

TEST(TranslatorChecksum, AManifestThatCannotBeWrittenFailsTheMovie) {
  const fs::path dir = trtest::freshDir("checksum_fails");
  const fs::path movie = writeMovie(dir, "b.mov");

  // The manifest's name is a folder's: it cannot be put there, and the folder stays as it was.
  const fs::path out = dir / "out";
  fs::create_directories(out / "b.md5");
  QTToDPXTranslator tr;
  tr.setOptions({.checksum = Algorithm::md5});
  tr.translateQtToDpx(movie.string(), out.string(), ".dpx", false, nullptr);
  EXPECT_EQ(tr.error(), -20);
  EXPECT_NE(tr.failureReason().find("could not write the checksum manifest " + (out / "b.md5").string()),
            std::string::npos)
      << tr.failureReason();
  EXPECT_EQ(tr.filePathsArray().size(), 3u) << "the frames' files are whole all the same";
  EXPECT_TRUE(fs::is_directory(out / "b.md5"));
  EXPECT_EQ(trtest::entries(out), (std::vector<std::string>{"b.md5", "b_00000.dpx", "b_00001.dpx", "b_00002.dpx"}));

  // A movie named as its own manifest, converted beside itself, is never replaced by it.
  const fs::path self = dir / "self";
  fs::create_directory(self);
  fs::copy_file(movie, self / "c.xxh128");
  const auto before = m2dtest::ReadFileBytes(self / "c.xxh128");
  QTToDPXTranslator again;
  again.setOptions({.checksum = Algorithm::xxh128});
  again.translateQtToDpx((self / "c.xxh128").string(), std::nullopt, ".dpx", false, nullptr);
  EXPECT_EQ(again.error(), -20);
  EXPECT_NE(again.failureReason().find("would replace the movie itself"), std::string::npos) << again.failureReason();
  EXPECT_EQ(m2dtest::ReadFileBytes(self / "c.xxh128"), before);
}
