// The translator's failure paths: nothing to open, nothing to convert, nowhere to write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using m2dtest::LogCapture;

TEST(TranslatorFailures, AbsentPathDoesNothing) {
  LogCapture log;
  QTToDPXTranslator tr;
  trtest::RecordingCallback cb;
  tr.translateQtToDpx(std::nullopt, std::nullopt, ".dpx", true, &cb);
  EXPECT_EQ(tr.error(), 0);
  EXPECT_TRUE(tr.filePathsArray().empty());
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(cb.questions, 0);
}

TEST(TranslatorFailures, NothingToConvertStillBuildsTheHeaderAndTheSubfolder) {
  const fs::path dir = trtest::freshDir("nothing_to_convert");
  {
    std::ofstream garbage(dir / "garbage.mov", std::ios::binary);
    garbage << "this is not a movie at all, just some bytes of text";
  }
  m2dtest::writeVideoMovie((dir / "empty.mov").string(), 0);
  // A file that opens as no movie has a frame size of 0 by 0; a movie whose video track has no
  // usable sample keeps the movie source's default of 720 by 486. A file that is no movie fails with
  // the reason; a movie without frames is no failure of the translator's.
  const struct {
    const char* name;
    bool subFolders;
    std::uint32_t width;
    std::int16_t status;
    const char* reason;
  } cases[] = {{"missing.mov", false, 0, qt::fnfErr, "No such file or directory"},
               {"missing.mov", true, 0, qt::fnfErr, "No such file or directory"},
               {"garbage.mov", true, 0, qt::noMovieFound, "not a movie it can read ("},
               {"empty.mov", false, 720, 0, ""},
               {"empty.mov", true, 720, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.subFolders ? " with subfolder" : ""));
    const fs::path subfolder = dir / (fs::path(c.name).stem().string() + "_");
    fs::remove_all(subfolder);
    const auto before = trtest::entries(dir);

    LogCapture log;
    QTToDPXTranslator tr;
    trtest::RecordingCallback cb;
    tr.translateQtToDpx((dir / c.name).string(), std::nullopt, ".dpx", c.subFolders, &cb);
    EXPECT_EQ(tr.error(), c.status);
    EXPECT_EQ(tr.failureReason().rfind(c.reason, 0), 0u) << tr.failureReason();
    if (*c.reason == '\0') {
      EXPECT_TRUE(tr.failureReason().empty()) << tr.failureReason();
    }
    EXPECT_TRUE(tr.filePathsArray().empty());
    EXPECT_EQ(tr.totalFrames(), 0);
    EXPECT_TRUE(trtest::hasHeaderSizeLines(log.messages));
    EXPECT_EQ(log.count("Frame "), 0u);
    EXPECT_FALSE(log.contains("Bad file name?!"));
    EXPECT_EQ(tr.dpxHeader().imageInfo.pixelsPerLine, c.width);
    EXPECT_EQ(cb.questions, 0);
    EXPECT_TRUE(cb.dpxCounts.empty());
    if (c.subFolders) {
      EXPECT_TRUE(fs::is_directory(subfolder));
      EXPECT_TRUE(fs::is_empty(subfolder));
      EXPECT_EQ(tr.targetDirFolder(), dir.string() + "/" + subfolder.filename().string());
    } else {
      EXPECT_EQ(trtest::entries(dir), before);
    }
  }
}

TEST(TranslatorFailures, SubfolderNameTakenByAPlainFile) {
  const fs::path dir = trtest::freshDir("subfolder_taken");
  const fs::path movie = m2dtest::writeVideoMovie((dir / "a.mov").string(), 3);
  { std::ofstream(dir / "a_") << "in the way"; }

  LogCapture log;
  QTToDPXTranslator tr;
  trtest::RecordingCallback cb;
  tr.translateQtToDpx(movie.string(), std::nullopt, ".dpx", true, &cb);
  EXPECT_EQ(tr.error(), -20);
  EXPECT_TRUE(log.contains("Error: could not create folder!\n"));
  EXPECT_EQ(tr.failureReason(), "could not create folder " + (dir / "a_").string() + ": File exists");
  EXPECT_TRUE(trtest::hasHeaderSizeLines(log.messages));
  EXPECT_EQ(log.count("Frame "), 0u);
  EXPECT_TRUE(tr.filePathsArray().empty());
  EXPECT_EQ(trtest::entries(dir), (std::vector<std::string>{"a.mov", "a_"}));
  EXPECT_TRUE(fs::is_regular_file(dir / "a_"));
  EXPECT_TRUE(cb.dpxCounts.empty());
}

TEST(TranslatorFailures, UnwritableOutputFolderStopsAtFrameZero) {
  // Root ignores permission bits, so the folder is made unreachable: a path under a plain file.
  const fs::path dir = trtest::freshDir("unwritable");
  const fs::path movie = m2dtest::writeVideoMovie((dir / "a.mov").string(), 3);
  { std::ofstream(dir / "plain") << "not a folder"; }
  const std::string target = (dir / "plain" / "out").string();

  LogCapture log;
  QTToDPXTranslator tr;
  trtest::RecordingCallback cb;
  tr.translateQtToDpx(movie.string(), target, ".dpx", false, &cb);
  EXPECT_EQ(tr.error(), -20);
  EXPECT_TRUE(log.contains("Frame 0: " + target + "/a_00000.dpx\n"));
  EXPECT_TRUE(log.contains("Error: could not create file for frame 0!\n"));
  EXPECT_EQ(tr.failureReason(), "could not create " + target + "/a_00000.dpx for frame 0: Not a directory");
  EXPECT_EQ(log.count("Frame "), 1u);
  // A file that was not created is not handed on; the progress report still counts the frame.
  EXPECT_TRUE(tr.filePathsArray().empty());
  EXPECT_EQ(cb.dpxCounts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}}));
  EXPECT_EQ(cb.questions, 0);
  EXPECT_EQ(tr.framesCompleted(), 1);
  // No temporary file is left behind either.
  EXPECT_EQ(trtest::entries(dir), (std::vector<std::string>{"a.mov", "plain"}));
}

TEST(TranslatorFailures, HostByteOrder) {
  const std::uint16_t probe = 0x0102;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  EXPECT_EQ(QTToDPXTranslator::isRuntimeBigEndian(), first == 0x01);
}
