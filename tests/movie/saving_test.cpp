// Writing movies: saving a description, flattening, updating the movie's own file, the creator
// code, the box as opened, the description's size, and the failures of each.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/movie/movie_test_support.h"
#include "tests/support/hostile_movie.h"

namespace {

namespace fs = std::filesystem;
using m2dtest::MovieBuilder;

// The creator code recorded with a written file ("" when none is).
std::string CreatorOf(const std::string& path) {
  std::array<char, 4> code{};
  if (::getxattr(path.c_str(), "user.mov2dpx.creator", code.data(), code.size()) != 4) return "";
  return std::string(code.data(), 4);
}

std::string CopyFixture(const std::string& name, const std::string& dir) {
  const std::string copy = dir + "/" + name + ".mov";
  fs::copy_file(moviefacts::FixturePath(name + ".mov"), copy, fs::copy_options::overwrite_existing);
  return copy;
}

std::vector<std::uint8_t> FrameBytes(MyMovie& movie, std::int32_t k) {
  std::uint32_t size = 0;
  const qt::Handle h = movie.pixelDataForFrame(k, &size);
  if (h == nullptr) return {};
  return std::vector<std::uint8_t>(h->data(), h->data() + size);
}

TEST(MyMovieSaving, CreatorCodes) {
  const std::string dir = written::ScratchDir("creator");
  auto movie = written::Open(moviefacts::FixturePath("r10k_24_notc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  struct Case {
    const char* file;
    bool flatten;
    qt::OSType creator;
    const char* stored;
  } const cases[] = {
      {"saved_default.mov", false, 0, "TVOD"},
      {"saved_own.mov", false, qt::FOUR_CHAR_CODE("m2dx"), "m2dx"},
      {"flat_default.mov", true, 0, "TVOD"},
      {"flat_own.mov", true, qt::FOUR_CHAR_CODE("AJAk"), "AJAk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + "/" + c.file;
    const qt::OSErr status = c.flatten ? movie->flattenToFile(path, c.creator) : movie->saveToFile(path, c.creator);
    ASSERT_EQ(status, qt::noErr);
    EXPECT_EQ(CreatorOf(path), c.stored);
    auto reopened = written::Open(path);
    ASSERT_NE(reopened->movie(), nullptr);
    EXPECT_EQ(reopened->frameCount(), 48);
  }
}

// A saved description reads its samples from the file it came from; a file already at the path is
// replaced.
TEST(MyMovieSaving, SaveReplacesAnExistingFileAndPointsAtTheSamples) {
  const std::string dir = written::ScratchDir("save_existing");
  const std::string path = dir + "/saved.mov";
  std::ofstream(path) << std::string(100000, 'x');
  auto movie = written::Open(moviefacts::FixturePath("r10k_24_tc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  ASSERT_EQ(movie->saveToFile(path, 0), qt::noErr);
  EXPECT_LT(fs::file_size(path), fs::file_size(moviefacts::FixturePath("r10k_24_tc.mov"))) << "no media data copied";
  auto saved = written::Open(path);
  ASSERT_NE(saved->movie(), nullptr);
  ASSERT_EQ(saved->frameCount(), 48);
  EXPECT_TRUE(saved->hasTimeCodeTrack());
  for (std::int32_t k = 0; k < 48; ++k) {
    ASSERT_EQ(FrameBytes(*saved, k), FrameBytes(*movie, k)) << "frame " << k;
    ASSERT_EQ(saved->dpxTimecodeForFrame(k), movie->dpxTimecodeForFrame(k)) << "frame " << k;
  }
}

// Saving a description over the file its samples are in would lose them: refused, file untouched.
TEST(MyMovieSaving, SaveOntoTheMoviesOwnFileIsRefused) {
  const std::string dir = written::ScratchDir("save_own_file");
  const std::string copy = CopyFixture("r10k_24_notc", dir);
  const auto before = m2dtest::ReadFileBytes(copy);
  auto movie = written::Open(copy);
  ASSERT_NE(movie->movie(), nullptr);
  EXPECT_EQ(movie->saveToFile(copy, 0), qt::paramErr);
  EXPECT_EQ(movie->saveToFile(dir + "/./" + "r10k_24_notc.mov", 0), qt::paramErr);
  EXPECT_EQ(m2dtest::ReadFileBytes(copy), before);
}

// Flattening onto the movie's own file: the new file is whole before it takes the old one's place.
TEST(MyMovieSaving, FlattenOntoTheMoviesOwnFile) {
  const std::string dir = written::ScratchDir("flatten_own_file");
  const std::string copy = CopyFixture("r10k_24_notc", dir);
  auto movie = written::Open(copy);
  ASSERT_NE(movie->movie(), nullptr);
  ASSERT_EQ(movie->addDummyTimecodeTrackToMovie(), qt::noErr);
  m2dtest::LogCapture log;
  ASSERT_EQ(movie->flattenToFile(copy, 0), qt::noErr);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(written::FfprobeVideoTimecode(copy), "00:00:00:00");
  EXPECT_EQ(written::VideoPacketHashes(copy), written::VideoPacketHashes(moviefacts::FixturePath("r10k_24_notc.mov")));
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "r10k_24_notc.mov") << "a temporary file was left behind";
  }
  // The object still reads its samples from the file it opened, which the flattened one replaced:
  // writing its description into the new file would point it at the wrong bytes.
  const std::vector<std::uint8_t> frame5 = FrameBytes(*movie, 5);
  EXPECT_EQ(movie->updateMovieFile(), qt::paramErr);
  auto reopened = written::Open(copy);
  ASSERT_NE(reopened->movie(), nullptr);
  ASSERT_EQ(reopened->frameCount(), 48);
  EXPECT_EQ(FrameBytes(*reopened, 5), frame5);
  EXPECT_EQ(written::VideoPacketHashes(copy), written::VideoPacketHashes(moviefacts::FixturePath("r10k_24_notc.mov")));
}

// updateMovieFile on a copy: the new timecode track is in the file, every sample still in place.
TEST(MyMovieSaving, UpdateMovieFileOnACopy) {
  const std::string dir = written::ScratchDir("update_copy");
  for (const char* name : {"r10k_24_notc", "prores_25"}) {
    SCOPED_TRACE(name);
    const std::string copy = CopyFixture(name, dir);
    {
      auto movie = written::Open(copy);
      ASSERT_NE(movie->movie(), nullptr);
      ASSERT_EQ(movie->addDummyTimecodeTrackToMovie(), qt::noErr);
      ASSERT_EQ(movie->updateMovieFile(), qt::noErr);
    }
    EXPECT_EQ(written::FfprobeVideoTimecode(copy), "00:00:00:00");
    EXPECT_EQ(written::VideoPacketHashes(copy),
              written::VideoPacketHashes(moviefacts::FixturePath(std::string(name) + ".mov")));
    auto updated = written::Open(copy);
    ASSERT_NE(updated->movie(), nullptr);
    EXPECT_TRUE(updated->hasTimeCodeTrack());
    EXPECT_EQ(updated->dpxTimecodeForFrame(1), 0x00000001u);
  }
}

// Every write stores the box the movie had when it was opened; the movie in memory keeps its own.
TEST(MyMovieSaving, WritesStoreTheBoxAsOpened) {
  const std::string dir = written::ScratchDir("box_as_opened");
  const std::string copy = CopyFixture("r10k_24_notc", dir);
  auto movie = written::Open(copy);
  ASSERT_NE(movie->movie(), nullptr);
  qt::Rect opened{};
  qt::GetMovieBox(movie->movie(), &opened);
  ASSERT_EQ(opened.right - opened.left, 64);
  const qt::Rect changed{10, 20, 210, 420};
  qt::SetMovieBox(movie->movie(), &changed);

  const std::string saved = dir + "/saved.mov";
  const std::string flat = dir + "/flat.mov";
  ASSERT_EQ(movie->saveToFile(saved, 0), qt::noErr);
  ASSERT_EQ(movie->flattenToFile(flat, 0), qt::noErr);
  ASSERT_EQ(movie->updateMovieFile(), qt::noErr);
  for (const std::string& path : {saved, flat, copy}) {
    SCOPED_TRACE(path);
    qt::Rect now{};
    qt::GetMovieBox(movie->movie(), &now);
    EXPECT_EQ(now.top, changed.top);
    EXPECT_EQ(now.left, changed.left);
    EXPECT_EQ(now.bottom, changed.bottom);
    EXPECT_EQ(now.right, changed.right);
    auto reopened = written::Open(path);
    ASSERT_NE(reopened->movie(), nullptr);
    qt::Rect stored{};
    qt::GetMovieBox(reopened->movie(), &stored);
    EXPECT_EQ(stored.bottom - stored.top, opened.bottom - opened.top);
    EXPECT_EQ(stored.right - stored.left, opened.right - opened.left);
    EXPECT_EQ(reopened->frameSize().width, 64.0f);
  }
}

TEST(MyMovieSaving, MovieResourceSizeIsTheSizeOfTheFlattenedMovieAtom) {
  const std::string dir = written::ScratchDir("resource_size");
  for (const char* name : {"r10k_24_tc", "audio_first", "closed_caption"}) {
    SCOPED_TRACE(name);
    auto movie = written::Open(moviefacts::FixturePath(std::string(name) + ".mov"));
    ASSERT_NE(movie->movie(), nullptr);
    const std::string flat = dir + "/" + name + ".mov";
    ASSERT_EQ(movie->flattenToFile(flat, 0), qt::noErr);
    const std::uint64_t moov = written::TopLevelAtomSize(flat, "moov");
    ASSERT_GT(moov, 0u);
    EXPECT_EQ(movie->getMovieResourceSize(), moov);
  }
  MyMovie unopened;
  EXPECT_EQ(unopened.getMovieResourceSize(), 0u);
}

// A flatten that gives no movie is logged and its status returned; no file is left.
TEST(MyMovieSaving, FlattenIntoAFolderThatCannotBeWritten) {
  const std::string dir = written::ScratchDir("flatten_unwritable");
  auto movie = written::Open(moviefacts::FixturePath("r10k_24_notc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  // A regular file where the folder should be: no one, not even root, can make a file inside it.
  const std::string notAFolder = dir + "/plain_file";
  std::ofstream(notAFolder) << "x";
  for (const std::string& path : {notAFolder + "/out.mov", dir + "/missing/out.mov"}) {
    SCOPED_TRACE(path);
    m2dtest::LogCapture log;
    const qt::OSErr status = movie->flattenToFile(path, 0);
    EXPECT_NE(status, qt::noErr);
    EXPECT_EQ(log.messages, std::vector<std::string>{"Error in FlattenMovieDataToDataRef()\n"});
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST(MyMovieSaving, NothingIsWrittenWithoutAMovie) {
  const std::string dir = written::ScratchDir("no_movie");
  MyMovie unopened;
  EXPECT_EQ(unopened.saveToFile(dir + "/saved.mov", 0), qt::noErr);
  EXPECT_EQ(unopened.flattenToFile(dir + "/flat.mov", 0), qt::noErr);
  EXPECT_EQ(unopened.updateMovieFile(), qt::noErr);
  EXPECT_TRUE(fs::is_empty(dir));
  // A path that gives no data reference: its status.
  auto movie = written::Open(moviefacts::FixturePath("r10k_24_notc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  EXPECT_NE(movie->saveToFile("", 0), qt::noErr);
  EXPECT_NE(movie->flattenToFile("", 0), qt::noErr);
}

// A saved description, opened again, updates its own file; its samples stay where they are.
TEST(MyMovieSaving, UpdateASavedDescription) {
  const std::string dir = written::ScratchDir("update_saved");
  auto movie = written::Open(moviefacts::FixturePath("r10k_24_notc.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  const std::string saved = dir + "/saved.mov";
  ASSERT_EQ(movie->saveToFile(saved, 0), qt::noErr);
  auto reopened = written::Open(saved);
  ASSERT_NE(reopened->movie(), nullptr);
  ASSERT_EQ(reopened->addDummyTimecodeTrackToMovie(), qt::noErr);
  ASSERT_EQ(reopened->updateMovieFile(), qt::noErr);
  auto again = written::Open(saved);
  ASSERT_NE(again->movie(), nullptr);
  EXPECT_TRUE(again->hasTimeCodeTrack());
  EXPECT_EQ(FrameBytes(*again, 3), FrameBytes(*movie, 3));
}

}  // namespace
