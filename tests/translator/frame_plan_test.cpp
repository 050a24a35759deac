// The frame plan (which frames, under which names), the run's register of names taken, and the
// translator walking a plan: ranges, numbering, dry runs and the notice of each whole file.
#include "translator/frame_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/output_claims.h"

namespace fs = std::filesystem;
using translator::FramePlan;
using translator::OutputClaims;

namespace {

// Builds a plan for the base name "clip" with no edit list. firstNumber is the number of the
// movie's frame 0, not of the range's first frame; first and last are positions, both included,
// and leaving them out takes the whole movie.
FramePlan plainPlan(const std::string& folder, int digits, std::int64_t firstNumber, std::int32_t frames,
                    std::optional<std::int32_t> first = std::nullopt, std::optional<std::int32_t> last = std::nullopt) {
  return FramePlan(folder, "clip", ".dpx", digits, firstNumber, frames, std::nullopt, first, last);
}

// Records each notice, with whether the file was whole on disk at that moment.
class Listener : public WrittenFileListener {
 public:
  // wholeSize is the exact byte count of a finished file, so a file still being written counts as
  // not whole.
  explicit Listener(std::uintmax_t wholeSize) : wholeSize_(wholeSize) {}
  // Looks at the disk inside the notice, since a check after the run could not tell when the file
  // became whole. The error_code overload keeps a missing file from throwing: it sets ec and
  // records false, which the dry run below relies on.
  void fileIsWhole(const std::string& path) override {
    paths.push_back(path);
    std::error_code ec;
    wholeWhenTold.push_back(fs::file_size(path, ec) == wholeSize_ && !ec);
  }
  std::vector<std::string> paths;
  std::vector<bool> wholeWhenTold;

 private:
  std::uintmax_t wholeSize_;
};

}  // namespace

// Each plan is built while the table is filled in, so the loop only compares its answers with the
// row.
TEST(FramePlan, NamesRangesAndNumbers) {
  const struct {
    const char* name;
    FramePlan plan;
    // The range after it is cut to the movie: 10 to 19 of 12 frames leaves first 10 and count 2,
    // while 20 to 29 leaves first 12, just past the last frame, and count 0.
    std::int32_t first, count;
    // The length of the range before it is cut, so 10 to 19 stays 10 even when only two of those
    // frames exist.
    std::int64_t asked;
    std::string firstPath, lastPath;
  } cases[] = {
      {"every frame, as always", plainPlan("/out", 5, 0, 12), 0, 12, 12, "/out/clip_00000.dpx", "/out/clip_00011.dpx"},
      {"seven digits", plainPlan("/out", 7, 0, 3), 0, 3, 3, "/out/clip_0000000.dpx", "/out/clip_0000002.dpx"},
      {"numbers wider than the digits", plainPlan("/out", 2, 998, 3), 0, 3, 3, "/out/clip_998.dpx",
       "/out/clip_1000.dpx"},
      {"a timecode start", plainPlan("out/", 5, 86400, 48), 0, 48, 48, "out/clip_86400.dpx", "out/clip_86447.dpx"},
      {"a range keeps the full run's numbers", plainPlan("/out", 5, 100, 48, 10, 19), 10, 10, 10, "/out/clip_00110.dpx",
       "/out/clip_00119.dpx"},
      {"a range past the end", plainPlan("/out", 5, 0, 12, 10, 19), 10, 2, 10, "/out/clip_00010.dpx",
       "/out/clip_00011.dpx"},
      {"a range wholly past the end", plainPlan("/out", 5, 0, 12, 20, 29), 12, 0, 10, "", ""},
      {"no frames", plainPlan("/out", 5, 0, 0), 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plan.first(), c.first);
    EXPECT_EQ(c.plan.count(), c.count);
    EXPECT_EQ(c.plan.asked(), c.asked);
    // An empty plan has no position to name, so its paths are left blank in the table and not
    // asked for.
    if (c.count > 0) {
      EXPECT_EQ(c.plan.pathAt(c.plan.first()), c.firstPath);
      EXPECT_EQ(c.plan.pathAt(c.plan.first() + c.count - 1), c.lastPath);
    }
  }
  // The frames an edit list shows: positions map to their samples and times.
  const FramePlan shown("/out", "clip", ".dpx", 5, 0, 0,
                        std::vector<translator::ShownFrame>{{4, 0}, {4, 100}, {2, 200}}, std::nullopt, std::nullopt);
  // The count comes from the list of shown frames, although the frame count passed is 0. Sample 4
  // is shown twice, at times 0 and 100, so a position has to give its time as well as its sample.
  EXPECT_EQ(shown.count(), 3);
  EXPECT_EQ(shown.at(1).frame, 4);
  EXPECT_EQ(shown.at(1).movieTime, 100);
  EXPECT_EQ(shown.at(2).frame, 2);
  EXPECT_EQ(shown.pathAt(2), "/out/clip_00002.dpx");
}

// Each case claims names for one movie, then for a second, and expects the second claim to fail if
// even one frame or sound file name is already held.
TEST(OutputClaims, AMovieMayNotTakeANameAnotherMovieTookInTheRun) {
  const fs::path dir = trtest::freshDir("claims");
  // This folder exists while its two spellings are compared; the "sub" folder of other cases is
  // never created, so claims also work on folders that are not there yet.
  fs::create_directory(dir / "out");
  const std::string out = (dir / "out").string();
  const struct {
    const char* name;
    FramePlan second;
    bool taken;
    // The clash is reported as the second movie spells it, which is why "/../out/" stays in the
    // expected name.
    std::string firstClash;
    std::vector<std::string> secondBesides = {};  // the second movie's WAV files
  } cases[] = {
      {"the same names", plainPlan(out, 5, 0, 12), true, out + "/clip_00000.dpx"},
      {"another spelling of the folder", plainPlan(out + "/../out/", 5, 0, 12), true, out + "/../out/clip_00000.dpx"},
      {"a range inside", plainPlan(out, 5, 0, 12, 5, 8), true, out + "/clip_00005.dpx"},
      {"numbers after", plainPlan(out, 5, 12, 12), false, ""},
      {"another folder", plainPlan(out + "/sub", 5, 0, 12), false, ""},
      // 00007 and 0000007 are different names; 100000 is the same name at five or six digits.
      {"wider digits, small numbers", plainPlan(out, 7, 0, 12), false, ""},
      {"wider digits, wide numbers", FramePlan(out, "clip", ".dpx", 6, 99990, 20, std::nullopt, {}, {}), true,
       out + "/clip_100000.dpx"},
      // Frames numbered apart, the sound files beside them named alike (the first movie's is
      // clip_A1.wav).
      {"numbers after, the same sound file", plainPlan(out, 5, 12, 12), true, out + "/clip_A1.wav",
       {out + "/clip_A2.wav", out + "/clip_A1.wav"}},
      {"numbers after, the sound file by another spelling", plainPlan(out, 5, 12, 12), true,
       out + "/../out/clip_A1.wav", {out + "/../out/clip_A1.wav"}},
      {"numbers after, a sound file of its own", plainPlan(out, 5, 12, 12), false, "", {out + "/clip_A2.wav"}},
      {"numbers after, the sound file in another folder", plainPlan(out, 5, 12, 12), false, "",
       {out + "/sub/clip_A1.wav"}},
      // The frames are told first.
      {"the same names and sound file", plainPlan(out, 5, 0, 12), true, out + "/clip_00000.dpx",
       {out + "/clip_A1.wav"}},
      {"a frame named as the sound file",
       FramePlan(translator::FileNaming(out, {{translator::NamePiece::Kind::text, "clip_A", 0},
                                              {translator::NamePiece::Kind::number, "", 1},
                                              {translator::NamePiece::Kind::text, ".wav", 0}}),
                 "clip", ".wav", 0, 3, std::nullopt, {}, {}),
       true, out + "/clip_A1.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh register for each case, so that names claimed in one row cannot refuse the next.
    OutputClaims claims;
    std::string holder, name;
    // The wide case needs numbers that cross 99999. The first movie takes 99995 to 100004 at five
    // digits, the second 99990 to 100009 at six. Up to 99999 the second's names carry a leading
    // zero and differ; 100000 is the first name both would write.
    const FramePlan first = c.name == std::string("wider digits, wide numbers")
                                ? FramePlan(out, "clip", ".dpx", 5, 99995, 10, std::nullopt, {}, {})
                                : plainPlan(out, 5, 0, 12);
    ASSERT_TRUE(claims.claim(first, "A/clip.mov", &holder, &name, {out + "/clip_A1.wav"}));
    // A refusal returns false and fills in holder and name, which are checked only for the refused
    // cases.
    EXPECT_EQ(claims.claim(c.second, "B/clip.mov", &holder, &name, c.secondBesides), !c.taken);
    if (c.taken) {
      EXPECT_EQ(holder, "A/clip.mov");
      EXPECT_EQ(name, c.firstClash);
      // Refused plans take nothing: a third movie with names only the second wanted is free.
      EXPECT_TRUE(claims.claim(plainPlan(out, 5, 100, 1), "C/clip.mov", &holder, &name));
    }
  }
}

// One movie of twelve frames serves both runs, each with a translator and listener of its own.
TEST(FramePlanTranslation, ARangeADryRunAndANoticeOfEachWholeFile) {
  const fs::path dir = trtest::freshDir("plan_translation");
  m2dtest::VideoShape shape;
  shape.durations.assign(12, 100);
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const std::string movie = (dir / "a.mov").string();
  ASSERT_EQ(b.write(movie), qt::noErr) << b.firstError();
  // A 2048-byte header and 16x8 pixels of 4 bytes each: 2048 + 512 = 2560 bytes.
  const std::uintmax_t fileSize = 2048 + 16 * 8 * 4;

  // Frames 3 to 6, numbered from 100: whole when told, told in order, as listed.
  fs::create_directory(dir / "range");
  {
    QTToDPXTranslator tr;
    TranslationOptions o;
    // This numbers the movie's frame 0, so the range starting at frame 3 begins with file 00103,
    // not 00100.
    o.plan.startNumber = 100;
    o.plan.firstFrame = 3;
    o.plan.lastFrame = 6;
    tr.setOptions(o);
    Listener listener(fileSize);
    // The translator is handed a pointer, so the listener has to outlive the translate call.
    tr.setWrittenFileListener(&listener);
    trtest::RecordingCallback cb;
    tr.translateQtToDpx(movie, (dir / "range").string(), ".dpx", false, &cb);
    EXPECT_EQ(tr.error(), 0);
    const std::string R = (dir / "range").string();
    const std::vector<std::string> expected = {R + "/a_00103.dpx", R + "/a_00104.dpx", R + "/a_00105.dpx",
                                               R + "/a_00106.dpx"};
    EXPECT_EQ(tr.filePathsArray(), expected);
    EXPECT_EQ(listener.paths, expected);
    EXPECT_EQ(listener.wholeWhenTold, std::vector<bool>(4, true));
    // Counting the folder's entries also shows that no other frame and no temporary file is left
    // behind.
    EXPECT_EQ(trtest::entries(dir / "range").size(), 4u);
    // Progress runs over the range: 1 of 4 to 4 of 4.
    EXPECT_EQ(cb.dpxCounts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  }
  // A dry run names every file and writes nothing, not even the subfolder.
  {
    QTToDPXTranslator tr;
    TranslationOptions o;
    o.dryRun = true;
    tr.setOptions(o);
    Listener listener(fileSize);
    tr.setWrittenFileListener(&listener);
    // With no target folder and subfolders on, the names fall in "a_" beside the movie.
    tr.translateQtToDpx(movie, std::nullopt, ".dpx", true, nullptr);
    EXPECT_EQ(tr.error(), 0);
    ASSERT_EQ(listener.paths.size(), 12u);
    EXPECT_EQ(listener.paths.front(), dir.string() + "/a_/a_00000.dpx");
    // The listener is told of each name all the same, but finds no file there, so all twelve
    // entries are false.
    EXPECT_EQ(listener.wholeWhenTold, std::vector<bool>(12, false));
    // The list holds files written, not files named, so it stays empty here.
    EXPECT_TRUE(tr.filePathsArray().empty());
    EXPECT_FALSE(fs::exists(dir / "a_"));
  }
}
