// Frames too large to hold in memory whole, or too large for a DPX file: a sample of more than a few
// MiB is copied from the movie's file into its DPX file without being read whole (the peak memory
// of a 1 GiB sample is measured by bench/large_sample_memory.sh), and its file is the header and
// then exactly the sample's bytes; a sample whose file would pass 2^32 - 1 bytes, the most a DPX
// header's 32-bit file size can give, is a frame that cannot be got, refused before it is read.
#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/frame_file.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using m2dtest::LogCapture;
using trtest::Bytes;

namespace {

TEST(LargeFrame, StreamedSampleIsCopiedWhole) {
  const fs::path dir = trtest::freshDir("streamed_sample");
  m2dtest::VideoShape shape;  // r10k 16x8: a frame is 512 bytes; longer samples are written as they are
  shape.durations.assign(2, 100);
  const std::size_t large = pipeline::kStreamedSampleBytes + 12345;
  shape.samples = {m2dtest::sampleBytes(0, 0, large), m2dtest::sampleBytes(0, 1, 512)};
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  ASSERT_EQ(b.write((dir / "a.mov").string()), qt::noErr) << b.firstError();

  QTToDPXTranslator tr;
  tr.translateQtToDpx((dir / "a.mov").string(), std::nullopt, ".dpx", false, nullptr);
  ASSERT_EQ(tr.error(), 0);
  ASSERT_EQ(tr.filePathsArray().size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Bytes file = m2dtest::ReadFileBytes(tr.filePathsArray()[k]);
    ASSERT_EQ(file.size(), 2048 + shape.samples[k].size());
    EXPECT_EQ(trtest::readBE32(file, 0), 0x53445058u);  // SDPX: the samples are big-endian
    EXPECT_EQ(trtest::readBE32(file, 16), file.size());
    EXPECT_TRUE(std::equal(shape.samples[k].begin(), shape.samples[k].end(), file.begin() + 2048));
  }
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind('.', 0), std::string::npos) << "a temporary file was left";
}

TEST(LargeFrame, FrameWhoseFilePassesFourGiBIsRefused) {
  const fs::path dir = trtest::freshDir("past_4gib");
  const fs::path movie = dir / "a.mov";
  // Frame 0 is a sample of 0xFFFFFC00 bytes (its DPX file would be 2^32 + 1024), frame 1 a whole
  // 16x8 r10k frame after it. The movie atom comes first and the big sample is a hole in a sparse file.
  ASSERT_TRUE(hostile::writeHugeFirstSampleMovie(movie.string(), 0xFFFFFC00u));

  LogCapture log;
  QTToDPXTranslator tr;
  tr.translateQtToDpx(movie.string(), std::nullopt, ".dpx", false, nullptr);
  EXPECT_EQ(tr.error(), 0);
  EXPECT_EQ(tr.filePathsArray(), std::vector<std::string>{(dir / "a_00001.dpx").string()});
  EXPECT_FALSE(fs::exists(dir / "a_00000.dpx"));
  EXPECT_TRUE(log.contains("Error: frame 0: its DPX file of 4294968320 bytes would pass the 4 GiB a DPX header can "
                           "give as its size!\n"));
  EXPECT_TRUE(log.contains("Error: could not get frame data for frame 0!\n"));
  EXPECT_EQ(m2dtest::ReadFileBytes(dir / "a_00001.dpx").size(), 2048u + 512);
  fs::remove(movie);
}

}  // namespace
