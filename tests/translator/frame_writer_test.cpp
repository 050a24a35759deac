// The frame writer on movies made by our own writer: contents, byte order, naming, progress,
// skipped frames, cancel and the fields that depend on names and the time zone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "dpx/header_template.h"
#include "dpx/movie_header.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using m2dtest::LogCapture;
using trtest::Bytes;

namespace {

struct BuiltMovie {
  fs::path path;
  std::vector<Bytes> samples;
};

BuiltMovie buildMovie(const fs::path& path, m2dtest::VideoShape shape, bool withTimecode = false) {
  m2dtest::MovieBuilder b;
  const auto& v = b.addVideo(shape);
  if (withTimecode) {
    m2dtest::TimecodeShape tc;
    tc.startFrame = 86400;  // 01:00:00:00 at 24 fps
    b.addTimecode(tc);
  }
  EXPECT_EQ(b.write(path.string()), qt::noErr) << b.firstError();
  return {path, v.samples};
}

std::string frameName(const std::string& base, int k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "_%05d.dpx", k);
  return base + buf;
}

// Restores TZ when a test that changes it ends.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace

TEST(FrameWriter, FilesHoldTheSampleAfterAHeaderInTheSampleByteOrder) {
  const struct {
    const char* name;
    std::vector<m2dtest::Extension> extensions;
    bool withTimecode;
    bool littleEndianHeader;
  } cases[] = {
      {"big_endian", {}, false, false},
      {"dpxe_0", {m2dtest::ext::dpxE(0)}, false, true},
      {"timecode", {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("contents_") + c.name);
    m2dtest::VideoShape shape;
    shape.width = 16;
    shape.height = 8;
    shape.extensions = c.extensions;
    const BuiltMovie movie = buildMovie(dir / "a.mov", shape, c.withTimecode);
    ASSERT_EQ(movie.samples.size(), 4u);

    LogCapture log;
    QTToDPXTranslator tr;
    trtest::RecordingCallback cb;
    tr.translateQtToDpx(movie.path.string(), std::nullopt, ".dpx", false, &cb);
    ASSERT_EQ(tr.error(), 0);
    EXPECT_TRUE(trtest::hasHeaderSizeLines(log.messages));

    std::vector<std::string> expectedPaths;
    for (int k = 0; k < 4; ++k) expectedPaths.push_back(dir.string() + "/" + frameName("a", k));
    EXPECT_EQ(tr.filePathsArray(), expectedPaths);
    EXPECT_EQ(tr.totalFrames(), 4);
    EXPECT_EQ(tr.framesCompleted(), 4);
    EXPECT_EQ(cb.dpxCounts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(cb.questions, 4);
    EXPECT_EQ(cb.otherUpdates, 0);
    // The template in memory stays in host order.
    EXPECT_EQ(tr.dpxHeader().fileInfo.magicNumber, kDPXMagicNumber);

    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(log.contains("Frame " + std::to_string(k) + ": " + expectedPaths[k] + "\n"));
      const Bytes file = m2dtest::ReadFileBytes(expectedPaths[k]);
      const Bytes& sample = movie.samples[k];
      ASSERT_EQ(file.size(), 2048 + sample.size());
      EXPECT_TRUE(std::equal(sample.begin(), sample.end(), file.begin() + 2048));
      EXPECT_EQ(std::memcmp(file.data(), c.littleEndianHeader ? "XPDS" : "SDPX", 4), 0);
      auto read32 = [&](std::size_t off) {
        return c.littleEndianHeader ? trtest::readLE32(file, off) : trtest::readBE32(file, off);
      };
      EXPECT_EQ(read32(16), file.size());   // fileSize
      EXPECT_EQ(read32(4), 2048u);          // imageDataOffset
      EXPECT_EQ(read32(780 + 28), 2048u);   // element 0 offset
      EXPECT_EQ(read32(772), 16u);
      EXPECT_EQ(read32(776), 8u);
      const std::uint32_t bcd = 0x01000000u | static_cast<std::uint32_t>(k);
      EXPECT_EQ(read32(1920), c.withTimecode ? bcd : 0xFFFFFFFFu);
      EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 36), frameName("a", k).c_str());
      EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 8), "V1.0");
      // The file's header is the template converted as a whole: Fix restores the host-order view.
      DPXHeader h = trtest::headerOfFile(file);
      FixDPXHeaderEndianness(&h);
      EXPECT_EQ(h.imageInfo.imageElement[0].bitDepth, 10u);
      EXPECT_EQ(h.imageInfo.imageElement[1].offset, 0xFFFFFFFFu);
    }
  }
}

TEST(FrameWriter, FrameWithoutSampleBytesIsSkippedAndKeepsItsNumber) {
  const fs::path dir = trtest::freshDir("missing_sample");
  m2dtest::VideoShape shape;
  shape.durations.assign(10, 100);
  // Whole 16x8 r10k frames, apart from the empty one.
  for (int i = 0; i < 10; ++i) shape.samples.push_back(i == 3 ? Bytes{} : m2dtest::sampleBytes(0, i, 16 * 8 * 4));
  const BuiltMovie movie = buildMovie(dir / "a.mov", shape);

  LogCapture log;
  QTToDPXTranslator tr;
  trtest::RecordingCallback cb;
  tr.translateQtToDpx(movie.path.string(), std::nullopt, ".dpx", false, &cb);
  EXPECT_EQ(tr.error(), 0);

  std::vector<std::string> names;
  for (int k = 0; k < 10; ++k) {
    if (k != 3) names.push_back(frameName("a", k));
  }
  std::vector<std::string> expectedEntries = names;
  expectedEntries.insert(expectedEntries.begin(), "a.mov");
  std::sort(expectedEntries.begin(), expectedEntries.end());
  EXPECT_EQ(trtest::entries(dir), expectedEntries);
  ASSERT_EQ(tr.filePathsArray().size(), 9u);
  EXPECT_EQ(tr.filePathsArray()[3], dir.string() + "/" + frameName("a", 4));

  const std::string frame3 = "Frame 3: " + dir.string() + "/" + frameName("a", 3) + "\n";
  const auto at = std::find(log.messages.begin(), log.messages.end(), frame3);
  ASSERT_NE(at, log.messages.end());
  const auto error = std::find(at, log.messages.end(), "Error: could not get frame data for frame 3!\n");
  ASSERT_NE(error, log.messages.end());
  EXPECT_EQ(std::find_if(at + 1, error, [](const std::string& l) { return l.rfind("Frame ", 0) == 0; }), error);

  // No report for the skipped frame; the next one counts it.
  std::vector<std::pair<std::int32_t, std::int32_t>> counts;
  for (int k = 0; k < 10; ++k) {
    if (k != 3) counts.emplace_back(k + 1, 10);
  }
  EXPECT_EQ(cb.dpxCounts, counts);
  EXPECT_EQ(cb.questions, 10);  // asked after the skipped frame too
}

TEST(FrameWriter, CancelAndCallbackKinds) {
  const fs::path dir = trtest::freshDir("cancel");
  m2dtest::VideoShape shape;
  shape.durations.assign(5, 100);
  const BuiltMovie movie = buildMovie(dir / "a.mov", shape);

  {  // cancel at the first question: exactly frame 0
    trtest::RecordingCallback cb(0);
    QTToDPXTranslator tr;
    tr.translateQtToDpx(movie.path.string(), std::nullopt, ".dpx", true, &cb);
    EXPECT_EQ(tr.error(), 0);
    EXPECT_EQ(tr.filePathsArray(), (std::vector<std::string>{dir.string() + "/a_/a_00000.dpx"}));
    EXPECT_EQ(trtest::entries(dir / "a_"), (std::vector<std::string>{"a_00000.dpx"}));
    EXPECT_EQ(cb.questions, 1);
    EXPECT_EQ(cb.dpxCounts.size(), 1u);
  }
  {  // cancel at the third question: three files
    fs::create_directory(dir / "third");
    trtest::RecordingCallback cb(2);
    QTToDPXTranslator tr;
    tr.translateQtToDpx(movie.path.string(), (dir / "third").string(), ".dpx", false, &cb);
    EXPECT_EQ(tr.error(), 0);
    EXPECT_EQ(trtest::entries(dir / "third"), (std::vector<std::string>{"a_00000.dpx", "a_00001.dpx", "a_00002.dpx"}));
    EXPECT_EQ(cb.questions, 3);
    EXPECT_EQ(tr.framesCompleted(), 3);
  }
  {  // a callback that only answers the cancel question gets no progress, and no absent callback cancels
    trtest::CancelOnly cancelOnly;
    QTToDPXTranslator tr;
    tr.translateQtToDpx(movie.path.string(), (dir / "third").string(), ".dpx", false, &cancelOnly);
    EXPECT_EQ(tr.filePathsArray().size(), 5u);
    EXPECT_EQ(cancelOnly.questions, 5);
    QTToDPXTranslator tr2;
    tr2.translateQtToDpx(movie.path.string(), (dir / "third").string(), ".dpy", false, nullptr);
    EXPECT_EQ(tr2.filePathsArray().size(), 5u);
    EXPECT_EQ(tr2.filePathsArray().back(), (dir / "third" / "a_00004.dpy").string());
  }
}

TEST(FrameWriter, FolderAndNameRules) {
  const fs::path dir = trtest::freshDir("naming");
  m2dtest::VideoShape shape;
  shape.durations.assign(2, 100);
  const BuiltMovie plain = buildMovie(dir / "clip", shape);
  const BuiltMovie dotted = buildMovie(dir / "a.b.mov", shape);
  fs::create_directories(dir / "elsewhere");

  const struct {
    const char* name;
    fs::path movie;
    std::optional<std::string> target;
    bool subFolders;
    std::string firstPath;
  } cases[] = {
      {"no extension, subfolder", plain.path, std::nullopt, true, dir.string() + "/clip_/clip_00000.dpx"},
      {"two dots", dotted.path, std::nullopt, true, dir.string() + "/a.b_/a.b_00000.dpx"},
      {"two dots, beside", dotted.path, std::nullopt, false, dir.string() + "/a.b_00000.dpx"},
      {"target directory", dotted.path, (dir / "elsewhere").string(), false,
       dir.string() + "/elsewhere/a.b_00000.dpx"},
      {"target directory, subfolder", dotted.path, (dir / "elsewhere").string(), true,
       dir.string() + "/elsewhere/a.b_/a.b_00000.dpx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTToDPXTranslator tr;
    tr.translateQtToDpx(c.movie.string(), c.target, ".dpx", c.subFolders, nullptr);
    EXPECT_EQ(tr.error(), 0);
    ASSERT_EQ(tr.filePathsArray().size(), 2u);
    EXPECT_EQ(tr.filePathsArray()[0], c.firstPath);
    EXPECT_TRUE(fs::is_regular_file(c.firstPath));
  }

  // An existing subfolder is used: files in it stay, a frame's file of the same name is replaced.
  { std::ofstream(dir / "clip_" / "keep.txt") << "keep"; }
  { std::ofstream(dir / "clip_" / "clip_00001.dpx") << "old"; }
  LogCapture log;
  QTToDPXTranslator tr;
  tr.translateQtToDpx(plain.path.string(), std::nullopt, ".dpx", true, nullptr);
  EXPECT_EQ(tr.error(), 0);
  EXPECT_EQ(trtest::entries(dir / "clip_"), (std::vector<std::string>{"clip_00000.dpx", "clip_00001.dpx", "keep.txt"}));
  EXPECT_EQ(fs::file_size(dir / "clip_" / "clip_00001.dpx"), 2048 + plain.samples[1].size());
  EXPECT_EQ(log.count("Error"), 0u);
}

TEST(FrameWriter, MovieInTheCurrentFolderWritesThere) {
  const fs::path dir = trtest::freshDir("current_folder");
  m2dtest::VideoShape shape;
  shape.durations.assign(1, 100);
  buildMovie(dir / "a.mov", shape);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  QTToDPXTranslator tr;
  tr.translateQtToDpx(std::string("a.mov"), std::nullopt, ".dpx", false, nullptr);
  fs::current_path(previous);
  EXPECT_EQ(tr.error(), 0);
  EXPECT_EQ(tr.filePathsArray(), (std::vector<std::string>{"./a_00000.dpx"}));
  EXPECT_TRUE(fs::is_regular_file(dir / "a_00000.dpx"));
}

TEST(FrameWriter, SixDigitFrameNumbers) {
  const fs::path dir = trtest::freshDir("six_digits");
  m2dtest::VideoShape shape;
  shape.durations.assign(123457, 100);
  shape.width = 1;  // a whole r10k frame in 4 bytes
  shape.height = 1;
  shape.sampleSize = 4;
  const BuiltMovie movie = buildMovie(dir / "a.mov", shape);
  ASSERT_EQ(movie.samples.size(), 123457u);

  // Convert frame 0 only, then write the high frames directly.
  trtest::RecordingCallback cb(0);
  QTToDPXTranslator tr;
  tr.translateQtToDpx(movie.path.string(), std::nullopt, ".dpx", false, &cb);
  ASSERT_EQ(tr.totalFrames(), 123457);
  for (int k : {99999, 100000, 123456}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(tr.saveFrame(k), 0);
    const std::string name = frameName("a", k);
    const Bytes file = m2dtest::ReadFileBytes(dir / name);
    ASSERT_EQ(file.size(), 2048 + 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 36), name.c_str());
    EXPECT_TRUE(std::equal(movie.samples[k].begin(), movie.samples[k].end(), file.begin() + 2048));
  }
  EXPECT_TRUE(fs::exists(dir / "a_100000.dpx"));
  EXPECT_TRUE(fs::exists(dir / "a_123456.dpx"));
}

TEST(FrameWriter, LongNamesAreCutWithinTheFieldAtACharacterBoundary) {
  const fs::path dir = trtest::freshDir("long_names");
  std::string e_acutes;
  for (int i = 0; i < 60; ++i) e_acutes += "\xC3\xA9";
  const struct {
    const char* name;
    std::string base;
    std::size_t stored;  // bytes of the name before the NUL
  } cases[] = {
      {"ascii", std::string(120, 'n'), 99},
      {"fits", std::string(89, 'f'), 99},        // f..f_00000.dpx is exactly 99 bytes
      {"utf8 split at the cut", e_acutes, 98},   // byte 99 would be the first half of a character
      // 255 bytes with its frame suffix: the file system's limit, within which the file's temporary
      // name must stay too.
      {"at the file system's limit", std::string(245, 'L'), 99},
  };
  m2dtest::VideoShape shape;
  shape.durations.assign(1, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The movie writer's own temporary name must fit beside a name at the limit too.
    buildMovie(dir / (c.base + ".mov"), shape);
    QTToDPXTranslator tr;
    tr.translateQtToDpx((dir / (c.base + ".mov")).string(), std::nullopt, ".dpx", false, nullptr);
    ASSERT_EQ(tr.filePathsArray().size(), 1u);
    const std::string fullName = frameName(c.base, 0);
    EXPECT_EQ(tr.filePathsArray()[0], dir.string() + "/" + fullName);
    const Bytes file = m2dtest::ReadFileBytes(tr.filePathsArray()[0]);
    ASSERT_GE(file.size(), 2048u);
    const char* field = reinterpret_cast<const char*>(file.data() + 36);
    EXPECT_EQ(std::string(field, c.stored), fullName.substr(0, c.stored));
    EXPECT_EQ(field[c.stored], '\0');
    // The next field is untouched.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 160)), dpx::CreatorName());
  }
}

TEST(FrameWriter, CreationTimeCarriesTheLocalZoneAbbreviationWithinTheField) {
  const fs::path dir = trtest::freshDir("time_zone");
  m2dtest::VideoShape shape;
  shape.durations.assign(1, 100);
  const BuiltMovie movie = buildMovie(dir / "a.mov", shape);
  // A zone whose abbreviation is "GMT+05:30" (five hours thirty ahead), as a time zone file: a POSIX
  // TZ string cannot carry a ':' in a name (the C library takes "<GMT+05:30>" for UTC without one).
  const std::string gmt0530 = (dir / "gmt0530.tzif").string();
  {
    const char header[] = "TZif";
    std::ofstream tz(gmt0530, std::ios::binary);
    tz.write(header, 4);
    tz.write(std::string(16, '\0').data(), 16);  // version 1, then 15 unused bytes
    auto be32 = [&](std::uint32_t v) {
      const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
      tz.write(b, 4);
    };
    for (std::uint32_t count : {0u, 0u, 0u, 0u, 1u, 10u}) be32(count);  // one type, ten bytes of names
    be32(19800);                                                      // its offset from UTC, seconds
    tz.write("\0\0", 2);                                              // no daylight time, name at 0
    tz.write("GMT+05:30", 10);
  }
  const std::string gmt0530Tz = ":" + gmt0530;
  const struct {
    const char* tz;
    std::string zone;  // as it appears in the field
  } cases[] = {
      {"UTC0", "UTC"},
      // The date takes 19 of the field's 23 bytes; a longer abbreviation is cut.
      {gmt0530Tz.c_str(), "GMT+"},
      {"<GMT+0530>-05:30", "GMT+"},
      {"<+0530>-05:30", "+053"},
      {"<ABCD>4", "ABCD"},  // exactly 23 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    const ScopedTimeZone zone(c.tz);
    const std::time_t before = std::time(nullptr);
    QTToDPXTranslator tr;
    tr.translateQtToDpx(movie.path.string(), std::nullopt, ".dpx", false, nullptr);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(tr.filePathsArray().size(), 1u);
    const Bytes file = m2dtest::ReadFileBytes(tr.filePathsArray()[0]);
    ASSERT_GE(file.size(), 2048u);
    const std::string field(reinterpret_cast<const char*>(file.data() + 136), 24);
    const std::string text = field.substr(0, field.find('\0'));
    ASSERT_LE(text.size(), 23u);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}:\d\d:\d\d:\d\d:\d\d:\d\d.*)"))) << text;
    EXPECT_EQ(text.substr(19), c.zone);
    // The local date and time of the conversion, in that zone.
    bool matches = false;
    for (std::time_t t = before; t <= after; ++t) {
      std::tm tm{};
      localtime_r(&t, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y:%m:%d:%H:%M:%S", &tm);
      matches = matches || text.substr(0, 19) == buf;
    }
    EXPECT_TRUE(matches) << text;
  }
}
