// Composition offsets read by their table's version and written back in one that holds them: a
// version-0 offset of 2^31 or more is unsigned (a sample shown late, not early), and a movie with
// negative offsets is stored with a version-1 table, so that it reopens in the same display order.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/quicktime/api/movies.h"
#include "tests/platform/quicktime/writing/writer_oracle.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

hostile::HandMovie SixSamples(std::uint8_t cttsVersion, std::vector<std::pair<std::uint32_t, std::int64_t>> ctts) {
  hostile::HandMovie m;
  m.samples.clear();
  for (std::uint8_t k = 0; k < 6; ++k) m.samples.push_back(hostile::Bytes(64, k));
  m.stts = {{6, 100}};
  m.stsc = {{1, 6, 1}};
  m.ctts = std::move(ctts);
  m.cttsVersion = cttsVersion;
  return m;
}

// Each sample in display order, with its display time.
std::vector<std::pair<long, qt::TimeValue>> Shown(qt::Movie movie) {
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie, 1));
  std::vector<std::pair<long, qt::TimeValue>> shown;
  for (long k = 1; k <= 6; ++k) {
    long n = 0;
    qt::TimeValue t = -1;
    qt::MediaDisplayIndexToSampleNum(media, k, &n, &t, nullptr);
    shown.emplace_back(n, t);
  }
  return shown;
}

// The version byte of the file's ctts atom; -1 without one.
int CttsVersion(const fs::path& file) {
  const std::vector<std::uint8_t> b = m2dtest::ReadFileBytes(file);
  for (std::size_t i = 4; i + 4 < b.size(); ++i)
    if (b[i] == 'c' && b[i + 1] == 't' && b[i + 2] == 't' && b[i + 3] == 's') return b[i + 4];
  return -1;
}

}  // namespace

TEST(CompositionOffsets, AVersionZeroOffsetPast2To31IsUnsigned) {
  const fs::path dir = m2dtest::FreshDir("composition_offsets", "unsigned");
  const fs::path path = dir / "late.mov";
  ASSERT_TRUE(hostile::writeFile(path.string(), SixSamples(0, {{1, 0x80000000LL}, {5, 0}}).bytes()));
  const qt::OwnedMovie movie = wtest::OpenMovie(path.string());
  ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
  // The first sample is shown after the others, 2^31 units in: past what a 32-bit time value
  // holds, so its display time cannot be told; read as signed, it would be shown first.
  using ShownList = std::vector<std::pair<long, qt::TimeValue>>;
  const ShownList shown = Shown(movie.get());
  const ShownList firstFive = {{2, 100}, {3, 200}, {4, 300}, {5, 400}, {6, 500}};
  EXPECT_EQ(ShownList(shown.begin(), shown.begin() + 5), firstFive);
  long n = -1;
  qt::MediaDisplayIndexToSampleNum(qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1)), 6, &n, nullptr, nullptr);
  EXPECT_EQ(qt::GetMoviesError(), qt::invalidTime);
}

TEST(CompositionOffsets, NegativeOffsetsAreStoredSignedAndReopenInTheSameOrder) {
  const fs::path dir = m2dtest::FreshDir("composition_offsets", "signed");
  const fs::path path = dir / "signed.mov";
  ASSERT_TRUE(hostile::writeFile(path.string(),
                                 SixSamples(1, {{1, 0}, {1, 200}, {2, -100}, {1, 100}, {1, -100}}).bytes()));
  const qt::OwnedMovie movie = wtest::OpenMovie(path.string());
  ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
  const auto shown = Shown(movie.get());
  const std::vector<long> order = {1, 3, 4, 2, 6, 5};
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(shown[k].first, order[k]) << "shown " << k + 1;

  const fs::path flat = dir / "flat.mov";
  ASSERT_EQ(wtest::Flatten(movie.get(), flat.string()), qt::noErr) << qt::GetMoviesErrorText();
  EXPECT_EQ(CttsVersion(flat), 1) << "negative offsets stored in an unsigned table";
  const qt::OwnedMovie again = wtest::OpenMovie(flat.string());
  ASSERT_TRUE(again) << qt::GetMoviesErrorText();
  EXPECT_EQ(Shown(again.get()), shown);
}
