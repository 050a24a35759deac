// Finding a numbered sequence from its folder or its first file: runs of numbers, %0Nd names that
// grow past their width, gaps, and folders that hold no sequence or more than one.
#include "rewrap/sequence_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// Each file holds the single byte "x", so the cases here rest on names and numbers, not on DPX
// content.
std::string MakeFolder(const std::string& name, const std::vector<std::string>& files) {
  const auto dir = m2dtest::FreshDir("rewrap", name);
  for (const auto& f : files) std::ofstream(dir / f) << "x";
  return dir.string();
}

// Flattens the runs to (first number, file count) pairs that EXPECT_EQ can compare and print;
// files 0 to 3 read as {0, 4}.
std::vector<std::pair<std::uint64_t, std::uint64_t>> RunsOf(const rewrap::SequenceFiles& s) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& r : s.runs) out.emplace_back(r.first, r.count);
  return out;
}

}  // namespace

TEST(RewrapSequenceFiles, FoundFromTheFolderOrTheFirstFile) {
  // The last four names must not join or break the run: another extension, a hidden temporary file
  // that carries the next number, a text file, and a DPX name without a number.
  const std::string dir = MakeFolder("found", {"clip_00000.dpx", "clip_00001.dpx", "clip_00002.dpx", "clip_00003.dpx",
                                               "clip.mov", ".clip_00004.dpx.tmp", "notes.txt", "cover.dpx"});
  rewrap::SequenceFiles s;
  std::string problem;
  ASSERT_TRUE(rewrap::FindSequence(dir, false, &s, &problem)) << problem;
  EXPECT_EQ(s.pattern(), "clip_%05d.dpx");
  EXPECT_EQ(RunsOf(s), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 4}}));
  EXPECT_EQ(s.pathOf(3), dir + "/clip_00003.dpx");

  // Starting from a file drops what comes before it: from 00002 the run holds 00002 and 00003, so
  // {2, 2}. The same `s` is passed again, so a leftover {0, 4} from the first call would show
  // here.
  ASSERT_TRUE(rewrap::FindSequence(dir + "/clip_00002.dpx", false, &s, &problem)) << problem;
  EXPECT_EQ(RunsOf(s), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2, 2}}));
  EXPECT_EQ(s.fileCount(), 2u);
}

TEST(RewrapSequenceFiles, NumbersGrowPastTheirWidth) {
  // In plain text order f1000 sorts before f998, so the single run {998, 4} needs the names
  // ordered by number. %03d sets a minimum width, which is why 1000 and 1001 still fit the
  // pattern.
  const std::string dir = MakeFolder("growing", {"f998.DPX", "f999.DPX", "f1000.DPX", "f1001.DPX"});
  rewrap::SequenceFiles s;
  std::string problem;
  ASSERT_TRUE(rewrap::FindSequence(dir, false, &s, &problem)) << problem;
  EXPECT_EQ(s.pattern(), "f%03d.DPX");
  EXPECT_EQ(RunsOf(s), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{998, 4}}));
  EXPECT_EQ(s.nameOf(1001), "f1001.DPX");
}

TEST(RewrapSequenceFiles, GapsAreErrorsUnlessAllowed) {
  const std::string dir = MakeFolder("gaps", {"a_0010.dpx", "a_0011.dpx", "a_0014.dpx", "a_0020.dpx"});
  rewrap::SequenceFiles s;
  std::string problem;
  EXPECT_FALSE(rewrap::FindSequence(dir, false, &s, &problem));
  // After 10 and 11 the first absent number is 12, and the message names that file in the
  // sequence's own padding.
  EXPECT_NE(problem.find("a_0012.dpx is missing"), std::string::npos) << problem;
  ASSERT_TRUE(rewrap::FindSequence(dir, true, &s, &problem)) << problem;
  // A run ends at each gap: 10 and 11, then 14 alone, then 20 alone. The file count is 2 + 1 + 1 =
  // 4, while the last number stays 20.
  EXPECT_EQ(RunsOf(s), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{10, 2}, {14, 1}, {20, 1}}));
  EXPECT_EQ(s.fileCount(), 4u);
  EXPECT_EQ(s.lastNumber(), 20u);
}

TEST(RewrapSequenceFiles, FoldersWithoutOneSequenceAreRefused) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    const char* input;  // inside the folder; "" for the folder itself
    // Text that must occur somewhere in the reported problem; the rest of the message is free.
    const char* problem;
  } cases[] = {
      {"none", {"clip.mov", "cover.dpx"}, "", "no numbered DPX files"},
      {"two", {"a_0001.dpx", "a_0002.dpx", "b_01.dpx"}, "", "2 sequences in one folder (a_####.dpx, b_##.dpx)"},
      {"two widths", {"a_0001.dpx", "a_00002.dpx"}, "", "a_00002.dpx does not follow the numbering of a_%04d.dpx"},
      {"unnumbered first", {"a_0001.dpx"}, "cover.dpx", "not a numbered file"},
      {"missing", {"a_0001.dpx"}, "a_0000.dpx", "no such file or folder"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> files = c.files;
    // This input must exist to be refused for its name; a_0000.dpx is left uncreated, because its
    // case is about a path that is not there.
    if (std::string(c.input) == "cover.dpx") files.push_back("cover.dpx");
    const std::string dir = MakeFolder("refused_" + std::to_string(n++), files);
    rewrap::SequenceFiles s;
    std::string problem;
    EXPECT_FALSE(rewrap::FindSequence(*c.input ? dir + "/" + c.input : dir, false, &s, &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}
