// Name templates: what each field and pattern writes, the shapes verify and the run's register
// read back, and the templates refused with their reason.
#include "translator/name_template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/translator/translator_harness.h"
#include "translator/frame_plan.h"
#include "translator/output_claims.h"

using translator::FileNaming;
using translator::NameTemplate;

namespace {

// A template that does not parse fails the test with its reason, and the default naming is
// returned so that the caller still has a value to work on instead of dereferencing an empty
// optional.
NameTemplate parsed(const std::string& text) {
  std::string problem;
  const auto t = NameTemplate::Parse(text, &problem);
  EXPECT_TRUE(t) << text << ": " << problem;
  return t ? *t : NameTemplate::Default(".dpx");
}

// In order the stem, the reel and the parent folder, as the expected paths below show:
// {parent}/{reel} gives card1/A001.
const translator::MovieNameFields kFields{"clip", "A001", "card1"};

}  // namespace

TEST(NameTemplate, FieldsAndPatternsWriteTheNamesOtherToolsWrite) {
  const struct {
    const char* text;
    // The padding for a bare {frame}; a width in the template wins over it. With 5 here, {frame:3}
    // still writes 7 as 007, and 12345 in full since a width is a minimum.
    int digits;
    std::int64_t number;
    // Hours, minutes, seconds, frames and the drop-frame flag; rows without {tc} leave it empty.
    timecode::Label label;
    std::string path;
  } cases[] = {
      {"{stem}_{frame}.dpx", 5, 7, {}, "out/clip_00007.dpx"},
      {"{stem}_{frame}.dpx", 7, 7, {}, "out/clip_0000007.dpx"},
      {"{reel}/{stem}.{frame:07}.dpx", 5, 1001, {}, "out/A001/clip.0001001.dpx"},
      {"{reel}/{stem}.{frame:7}.dpx", 5, 1001, {}, "out/A001/clip.0001001.dpx"},
      {"{parent}/{reel}/2048x1080/{stem}.{frame:3}.dpx", 5, 12345, {}, "out/card1/A001/2048x1080/clip.12345.dpx"},
      // Flame's and Nuke's '#' and oiiotool's '@': a digit each.
      {"shot.#######.dpx", 5, 1001, {}, "out/shot.0001001.dpx"},
      {"shot.@@@.dpx", 5, 7, {}, "out/shot.007.dpx"},
      // ffmpeg's image2: %0Nd, %d (no padding), %Nd (zero-padded too).
      {"shot_%04d.dpx", 5, 7, {}, "out/shot_0007.dpx"},
      {"shot_%d.dpx", 5, 7, {}, "out/shot_7.dpx"},
      {"shot_%4d.dpx", 5, 7, {}, "out/shot_0007.dpx"},
      // The label's digits, the drop-frame mark aside; above 30 a second the frame itself (49 at 50,
      // 59 at 59.94), not the pair the DPX word holds.
      {"{stem}_{tc}_{frame}.dpx", 5, 0, {1, 0, 0, 0, false}, "out/clip_01000000_00000.dpx"},
      {"{stem}_{tc}_{frame}.dpx", 5, 3, {0, 9, 59, 29, true}, "out/clip_00095929_00003.dpx"},
      {"{stem}_{tc}_{frame}.dpx", 5, 4, {10, 0, 0, 49, false}, "out/clip_10000049_00004.dpx"},
      {"{stem}_{tc}_{frame}.dpx", 5, 5, {0, 1, 0, 59, true}, "out/clip_00010059_00005.dpx"},
      {"{{x}}%%_{frame:2}", 5, 3, {}, "out/{x}%_03"},
      {"a/b/{frame}", 5, 3, {}, "out/a/b/00003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const FileNaming naming = parsed(c.text).forMovie("out", kFields, c.digits);
    EXPECT_EQ(naming.path(c.number, &c.label), c.path);
    // Read back: the number of the name, and nothing for a neighbour padded otherwise.
    const std::string name = c.path.substr(naming.folder().size() + 1);
    // No label is passed, so the {tc} rows also show that the timecode's digits are not taken for
    // the frame number: clip_10000049_00004.dpx reads as 4.
    EXPECT_EQ(naming.numberOf(name), c.number);
  }
  const FileNaming hashes = parsed("shot.####.dpx").forMovie("out", kFields, 5);
  EXPECT_EQ(hashes.numberOf("shot.12345.dpx"), 12345);  // wider than the padding
  EXPECT_EQ(hashes.numberOf("shot.0007.dpx"), 7);
  // A name counts only if the template would write it for that number. Four digits is the least,
  // so 007 is too short, and 00007 has a leading zero that 7 padded to four never gets.
  EXPECT_FALSE(hashes.numberOf("shot.007.dpx"));
  EXPECT_FALSE(hashes.numberOf("shot.00007.dpx"));
  // The whole name has to match, so a longer name that merely begins like a frame's is not read as
  // one.
  EXPECT_FALSE(hashes.numberOf("shot.0007.dpx.tmp"));
  // Two number fields read one number.
  const FileNaming twice = parsed("{frame:4}_#.dpx").forMovie("out", kFields, 5);
  // The fields are padded apart, to four digits and to one, so 0012 and 12 agree on frame 12; with
  // 13 in the second place no single frame fits and nothing is returned.
  EXPECT_EQ(twice.numberOf("0012_12.dpx"), 12);
  EXPECT_FALSE(twice.numberOf("0012_13.dpx"));
  // A movie's field never makes a folder.
  const FileNaming hostile = parsed("{reel}/{stem}_{frame}").forMovie("out", {"a", "../x/y", ".."}, 5);
  // Slashes in a field's value become underscores, so the reel stays one folder name; the dots may
  // stay because they are no longer the whole name.
  EXPECT_EQ(hostile.path(1), "out/.._x_y/a_00001");
  // A value that is just ".." would step out of the output folder, so it is replaced by "_".
  EXPECT_EQ(parsed("{parent}/{frame}").forMovie("out", {"a", "r", ".."}, 5).path(1), "out/_/00001");
  // The range shape the run's register compares.
  ASSERT_TRUE(parsed("{reel}/{stem}.{frame:7}.dpx").forMovie("out", kFields, 5).numbered());
  // The prefix is that of the file name alone: the reel's folder is not in it.
  EXPECT_EQ(parsed("{reel}/{stem}.{frame:7}.dpx").forMovie("out", kFields, 5).numbered()->prefix, "clip.");
  // A timecode, or a second number field, does not fit a fixed prefix with one number after it, so
  // such names have no range shape.
  EXPECT_FALSE(parsed("{tc}_{frame}").forMovie("out", kFields, 5).numbered());
  EXPECT_FALSE(parsed("{frame}_{frame}").forMovie("out", kFields, 5).numbered());
}

TEST(NameTemplate, TemplatesThatNameNoSequenceAreRefused) {
  const struct {
    const char* text;
    // The reason alone; the loop puts the option and the quoted template in front of it.
    const char* problem;
  } cases[] = {
      {"", "an empty name"},
      {"{stem}.dpx", "no frame number ({frame}, #, %0Nd), so frames would share a name"},
      {"{stem}_{tc}.dpx", "no frame number ({frame}, #, %0Nd), so frames would share a name"},
      {"{frame}/{stem}.dpx", "the frame's fields belong in the file's name, not in its folders"},
      {"{tc}/{stem}_{frame}.dpx", "the frame's fields belong in the file's name, not in its folders"},
      {"/abs/{frame}.dpx", "the name is relative to the output folder; it may not start with '/'"},
      {"a//{frame}", "a folder without a name"},
      {"{frame}/", "a folder without a name"},
      {"{shot}_{frame}",
       "unknown field {shot}; the fields are {stem}, {reel}, {parent}, {frame}, {frame:N}, {tc}, a run of # or @, or "
       "%0Nd"},
      {"{frame:0}", "{frame:N} wants N from 1 to 18"},
      {"{frame:19}", "a frame number pads to at most 18 digits"},
      {"###################", "a frame number pads to at most 18 digits"},
      {"{stem_{frame}", "unknown field {stem_{frame}; the fields are {stem}, {reel}, {parent}, {frame}, {frame:N}, "
                        "{tc}, a run of # or @, or %0Nd"},
      {"{frame", "a '{' without its '}' (write {{ for the character)"},
      {"a}{frame}", "a '}' without its '{' (write }} for the character)"},
      {"shot_%s_{frame}", "the one printf pattern is %0Nd (or %d); write %% for the character"},
      {"shot_%04", "the one printf pattern is %0Nd (or %d); write %% for the character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each row, so a reason left by the row before cannot pass for this one's.
    std::string problem;
    EXPECT_FALSE(NameTemplate::Parse(c.text, &problem));
    EXPECT_EQ(problem, std::string("--name '") + c.text + "': " + c.problem);
  }
}

TEST(NameTemplate, TheRunsRegisterComparesTemplatedNames) {
  namespace fs = std::filesystem;
  const fs::path dir = trtest::freshDir("claims_templated");
  const std::string out = dir.string();
  // Stem and parent are the same for every plan, so two plans differ only by template, frame range
  // and reel.
  auto plan = [&](const std::string& text, std::int64_t first, std::int32_t frames, const std::string& reel) {
    translator::FramePlan p(parsed(text).forMovie(out, {"clip", reel, "card"}, 5), "clip", ".dpx", first, frames,
                            std::nullopt, std::nullopt, std::nullopt);
    // One label per frame, all 01:00:00:00, so names with {tc} differ by their frame number alone.
    p.setTimecodes(std::vector<timecode::Label>(static_cast<std::size_t>(frames), timecode::Label{1, 0, 0, 0, false}));
    return p;
  };
  const struct {
    const char* name;
    translator::FramePlan first, second;
    bool taken;
    // The first name of the second plan that the first already holds: frames 0 to 9 against 5 and
    // 6 meet at clip_0005.dpx. It is empty where the plans share none.
    std::string clash;
  } cases[] = {
      {"two clip.mov of one reel", plan("{reel}/{stem}.#######.dpx", 1001, 10, "A001"),
       plan("{reel}/{stem}.#######.dpx", 1001, 10, "A001"), true, out + "/A001/clip.0001001.dpx"},
      {"two reels", plan("{reel}/{stem}.#######.dpx", 1001, 10, "A001"),
       plan("{reel}/{stem}.#######.dpx", 1001, 10, "A002"), false, ""},
      {"a range shape against a listed one", plan("{stem}_%04d.dpx", 0, 10, "A"),
       plan("{stem}_{frame:4}.dpx", 5, 2, "A"), true, out + "/clip_0005.dpx"},
      {"listed names", plan("{tc}_{frame}.dpx", 0, 3, "A"), plan("{tc}_{frame}.dpx", 2, 3, "A"), true,
       out + "/01000000_00002.dpx"},
      {"listed against a range", plan("{stem}_{frame}.dpx", 0, 3, "A"), plan("{stem}_{frame}_{frame}", 0, 3, "A"),
       false, ""},
      {"a range against listed names", plan("{frame}_{tc}", 0, 3, "A"), plan("{frame}_01000000", 1, 3, "A"), true,
       out + "/00001_01000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new register for each row, so claims of earlier rows cannot clash with this one's.
    translator::OutputClaims claims;
    std::string holder, name;
    // The first claim meets an empty register and has to succeed, or the second would have nothing
    // to clash with.
    ASSERT_TRUE(claims.claim(c.first, "A/clip.mov", &holder, &name));
    EXPECT_EQ(claims.claim(c.second, "B/clip.mov", &holder, &name), !c.taken);
    if (c.taken) {
      EXPECT_EQ(name, c.clash);
    }
  }
}
