// GetMediaSampleLocation: where a sample's bytes are without reading them, for copying large
// samples in pieces. A stored sample gives a descriptor and offset holding exactly its bytes; a
// sample added and not stored gives its bytes in memory; a missing sample or one past the end of
// its file gives the error GetMediaSample gives, and no location.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/quicktime/api/movies.h"
#include "tests/support/hostile_movie.h"

namespace fs = std::filesystem;
using hostile::Bytes;

namespace {

// The name picks the file, so a second call with the same name writes to the same path. A failed
// write is recorded, but the path is returned all the same.
std::string writeHandMade(const std::string& name, const hostile::HandMovie& m) {
  const fs::path dir = fs::path(MOV2DPX_BINARY_DIR) / "sample-location-tmp";
  fs::create_directories(dir);
  const std::string path = (dir / (name + ".mov")).string();
  EXPECT_TRUE(hostile::writeFile(path, m.bytes()));
  return path;
}

// Index 1 asks for the first track whose media type is video, so other kinds of track don't shift
// it.
qt::Media videoOf(qt::Movie movie) {
  return qt::GetTrackMedia(qt::GetMovieIndTrackType(movie, 1, qt::VideoMediaType, qt::movieTrackMediaType));
}

TEST(MediaSampleLocation, StoredSamplesAreTheirBytesInTheFile) {
  const hostile::HandMovie m;  // three 64-byte samples of distinct bytes
  qt::OwnedMovie movie;
  ASSERT_EQ(qt::NewMovieFromFilePath(writeHandMade("stored", m), &movie), qt::noErr);
  qt::Media media = videoOf(movie.get());
  for (long n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    qt::MediaSampleLocation at;
    ASSERT_EQ(qt::GetMediaSampleLocation(media, n, &at), qt::noErr);
    // Exactly one of the two places is set: a null memory pointer goes with a usable descriptor,
    // and fd -1 with a memory pointer.
    EXPECT_EQ(at.memory, nullptr);
    ASSERT_GE(at.fd, 0);
    ASSERT_EQ(at.size, 64u);
    Bytes bytes(at.size);
    // Reading at an explicit offset leaves the descriptor's file position alone.
    ASSERT_EQ(::pread(at.fd, bytes.data(), bytes.size(), static_cast<off_t>(at.offset)), 64);
    // Sample numbers start at 1, the vector at 0.
    EXPECT_EQ(bytes, m.samples[static_cast<std::size_t>(n - 1)]);
  }
}

TEST(MediaSampleLocation, UnstoredSamplesAreTheirBytesInMemory) {
  qt::OwnedMovie movie = qt::NewMovie(0);
  // Track dimensions are 16.16 fixed point, hence the shifts.
  qt::Track track = qt::NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
  qt::Media media = qt::NewTrackMedia(track, qt::VideoMediaType, 2400, nullptr, 0);
  ASSERT_NE(media, nullptr);
  qt::ImageDescription d{};
  d.idSize = sizeof d;
  d.cType = qt::FOUR_CHAR_CODE("r10k");
  d.dataRefIndex = 1;
  d.width = 16;
  d.height = 8;
  qt::OwnedHandle desc = qt::NewHandle(sizeof d);
  std::memcpy(desc->data(), &d, sizeof d);
  const Bytes bytes(512, 0x5A);
  qt::OwnedHandle data = qt::NewHandle(static_cast<long>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), data->data());
  // Samples can be added only between the begin and end calls. Nothing afterwards stores the
  // movie, so the bytes exist only in memory.
  ASSERT_EQ(qt::BeginMediaEdits(media), qt::noErr);
  ASSERT_EQ(qt::AddMediaSample(media, data.get(), 0, bytes.size(), 100, desc.get(), 1, 0, nullptr), qt::noErr);
  ASSERT_EQ(qt::EndMediaEdits(media), qt::noErr);

  qt::MediaSampleLocation at;
  ASSERT_EQ(qt::GetMediaSampleLocation(media, 1, &at), qt::noErr);
  EXPECT_EQ(at.fd, -1);
  ASSERT_NE(at.memory, nullptr);
  ASSERT_EQ(at.size, bytes.size());
  EXPECT_EQ(Bytes(at.memory, at.memory + at.size), bytes);
}

TEST(MediaSampleLocation, NoSampleNoLocation) {
  hostile::HandMovie m;
  m.withTimecode = false;
  Bytes file = m.bytes();
  const auto stsz = hostile::findAtom(file, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
  ASSERT_TRUE(stsz.has_value());
  // In an stsz atom the size table starts after 20 bytes: 8 of header, then 4 each for version and
  // flags, common size and count. Entries take 4 bytes, so the third is 8 further on.
  hostile::put32At(file, *stsz + 20 + 8, 0xFFFFFF00u);  // the third sample runs past the end of the file
  const std::string path = writeHandMade("past_end", m);
  // Writes the patched bytes over the intact file that writeHandMade has just put at this path;
  // that call also makes the folder.
  ASSERT_TRUE(hostile::writeFile(path, file));
  qt::OwnedMovie movie;
  // The movie still opens; the bad size is reported only when sample 3 is asked for.
  ASSERT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr);
  qt::Media media = videoOf(movie.get());

  // Sample 3 starts after two 64-byte samples, at 28 + 128 = 156, and 4294967040 is the patched
  // size 0xFFFFFF00 in decimal.
  const struct {
    long number;
    qt::OSErr error;
    std::string text;
  } cases[] = {
      {0, qt::invalidSampleNum, "GetMediaSampleLocation: sample 0 of 3"},
      {4, qt::invalidSampleNum, "GetMediaSampleLocation: sample 4 of 3"},
      {3, qt::endOfDataReached,
       "GetMediaSampleLocation: sample 3: sample: sample lies outside its data file (bytes " +
           std::to_string(20 + 8 + 128) + "+4294967040 of a file of " + std::to_string(file.size()) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    qt::MediaSampleLocation at;
    // Preset to a false descriptor, so the -1 checked below must have been written by the failing
    // call.
    at.fd = 99;
    EXPECT_EQ(qt::GetMediaSampleLocation(media, c.number, &at), c.error);
    EXPECT_EQ(qt::GetMoviesErrorText(), c.text);
    EXPECT_EQ(at.fd, -1);
    EXPECT_EQ(at.size, 0u);
  }
  EXPECT_EQ(qt::GetMediaSampleLocation(nullptr, 1, nullptr), qt::paramErr);
}

}  // namespace
