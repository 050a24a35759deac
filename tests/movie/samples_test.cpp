// Fetching frame samples: every frame of every ffmpeg fixture against ffmpeg's own packet hashes,
// writer-made samples byte for byte, and the frames that do not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/md5.h"
#include "tests/movie/movie_test_support.h"

namespace {

using m2dtest::MovieBuilder;

// Copies the first size bytes out of a handle, so the result stays valid after the handle is gone.
// A null handle gives an empty vector, which looks the same as an empty sample, so callers that
// care must check for null themselves. The size must not exceed the handle's; it is not checked
// here.
std::vector<std::uint8_t> BytesOf(qt::Handle h, std::uint32_t size) {
  if (h == nullptr) return {};
  // The lock keeps the block from moving while its bytes are copied.
  qt::HLock(h);
  std::vector<std::uint8_t> out(h->data(), h->data() + size);
  qt::HUnlock(h);
  return out;
}

TEST(MyMovieSamples, EveryFrameEqualsFfmpegsPacket) {
  for (const std::string& name : m2dtest::AllFfmpegFixtures()) {
    SCOPED_TRACE(name);
    const int stream = moviefacts::VideoStreamIndex(moviefacts::Streams(name));
    const std::vector<m2dtest::PacketHash> packets = m2dtest::FrameMd5(name, stream);
    // FrameMd5 returns an empty list when its file cannot be read; without this check the loop
    // below would have nothing to compare.
    ASSERT_FALSE(packets.empty());
    auto movie = written::Open(moviefacts::FixturePath(name + ".mov"));
    ASSERT_NE(movie->movie(), nullptr);
    // Frame k is compared with packet k, so the counts must agree first.
    ASSERT_EQ(static_cast<std::size_t>(movie->frameCount()), packets.size());
    m2dtest::LogCapture log;
    for (std::size_t k = 0; k < packets.size(); ++k) {
      std::uint32_t size = 0;
      const qt::Handle data = movie->pixelDataForFrame(static_cast<std::int32_t>(k), &size);
      ASSERT_NE(data, nullptr) << "frame " << k;
      ASSERT_EQ(size, packets[k].size) << "frame " << k;
      // The handle may be larger than the sample, so only the first size bytes are hashed.
      ASSERT_GE(static_cast<std::size_t>(qt::GetHandleSize(data)), size);
      // The ASSERTs all come before the lock, since one that failed after it would return with the
      // handle still locked.
      qt::HLock(data);
      EXPECT_EQ(m2dtest::Md5Hex({data->data(), static_cast<std::size_t>(size)}), packets[k].md5) << "frame " << k;
      qt::HUnlock(data);
    }
    EXPECT_TRUE(log.messages.empty());
  }
}

TEST(MyMovieSamples, WriterMadeSamplesComeBackByteForByte) {
  const std::string dir = written::ScratchDir("samples");
  MovieBuilder builder;
  // Sizes that differ per frame, one of them empty, and irregular durations.
  const std::vector<m2dtest::Bytes> samples = {m2dtest::sampleBytes(1, 0, 100), m2dtest::sampleBytes(1, 1, 1),
                                               m2dtest::sampleBytes(1, 2, 4096), m2dtest::Bytes{},
                                               m2dtest::sampleBytes(1, 4, 333)};
  builder.addVideo({.durations = {300, 100, 7, 100, 50}, .samples = samples});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "sizes");
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->frameCount(), 5);
  for (std::int32_t k = 0; k < 5; ++k) {
    // Starts at a value no sample has, so that the 0 for the empty frame 3 must have been written
    // by the call.
    std::uint32_t size = 12345;
    const qt::Handle data = movie->pixelDataForFrame(k, &size);
    // Needed for the empty sample: BytesOf turns a null handle into an empty vector, which would
    // equal samples[3].
    ASSERT_NE(data, nullptr) << "frame " << k;
    EXPECT_EQ(BytesOf(data, size), samples[static_cast<std::size_t>(k)]) << "frame " << k;
  }
  // Fetching a frame again gives a new handle with the same bytes (the old one is gone).
  std::uint32_t firstSize = 0, secondSize = 0;
  // The length is the literal 100 because the order of evaluating arguments is unspecified:
  // firstSize might be read before the call sets it.
  const std::vector<std::uint8_t> first = BytesOf(movie->pixelDataForFrame(0, &firstSize), 100);
  const std::vector<std::uint8_t> again = BytesOf(movie->pixelDataForFrame(0, &secondSize), 100);
  EXPECT_EQ(firstSize, 100u);
  EXPECT_EQ(secondSize, 100u);
  EXPECT_EQ(first, again);
  EXPECT_EQ(again, samples[0]);
}

TEST(MyMovieSamples, FramesThatDoNotExist) {
  auto movie = written::Open(moviefacts::FixturePath("r10k_24_notc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  const std::int32_t count = movie->frameCount();
  // Frames count from 0, so count itself is the first one missing. Negative numbers are refused in
  // the same way, with the same message.
  for (std::int32_t k : {count, count + 1, -1, INT32_MIN}) {
    SCOPED_TRACE(k);
    m2dtest::LogCapture log;
    std::uint32_t size = 99;
    EXPECT_EQ(movie->pixelDataForFrame(k, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(log.messages, std::vector<std::string>{"pixelDataForFrame:" + std::to_string(k) +
                                                     " - frame is past the end of the Media!?\n"});
  }
  // A movie without video has no frame 0.
  m2dtest::LogCapture log;
  // Never opened, so its frame count is 0 and even frame 0 lies past the end.
  MyMovie empty;
  std::uint32_t size = 1;
  EXPECT_EQ(empty.pixelDataForFrame(0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(log.messages, std::vector<std::string>{"pixelDataForFrame:0 - frame is past the end of the Media!?\n"});
}

}  // namespace
