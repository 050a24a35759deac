// --name on ffmpeg's fixtures: the names ffmpeg's image2 and oiiotool give for the same patterns,
// folders made from a template, verify under the same template, and two movies of one name that a
// template would put on the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"
#include "tests/translator/ffmpeg_oracle.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_names", name); }

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// ffmpeg numbers %04d from -start_number; oiiotool pads '@' a digit each; Flame's '#' the same.
TEST(NameTemplateCommand, PatternsGiveTheNamesOtherToolsGive) {
  const fs::path dir = freshDir("oracles");
  const std::string movie = CopyFixture(dir, "r10k_24_tc");  // 48 frames
  struct Case {
    const char* name;
    std::string oracleCommand;  // writes the oracle's files into the folder it is run in
    std::vector<std::string> ours;
  };
  const std::string q = oracle::Quote(movie);
  const Case cases[] = {
      {"shot_%04d.dpx", "ffmpeg -v error -i " + q + " -frames:v 3 -start_number 1001 shot_%04d.dpx",
       {"--name", "shot_%04d.dpx", "--start-number", "1001", "--frames", "0-2"}},
      {"shot_%d.dpx", "ffmpeg -v error -i " + q + " -frames:v 3 -start_number 8 shot_%d.dpx",
       {"--name", "shot_%d.dpx", "--start-number", "8", "--frames", "0-2"}},
      {"shot.@@@@@@@.dpx", "oiiotool --frames 1001-1003 --create 4x4 3 -o 'shot.@@@@@@@.dpx'",
       {"--name", "shot.@@@@@@@.dpx", "--start-number", "1001", "--frames", "0-2"}},
      // '#' a digit each, as Flame and Nuke write it (oiiotool alone reads # as four digits).
      {"shot.#######.dpx", "oiiotool --frames 1001-1003 --create 4x4 3 -o 'shot.@@@@@@@.dpx'",
       {"--name", "shot.#######.dpx", "--start-number", "1001", "--frames", "0-2"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path theirs = dir / ("theirs" + std::to_string(k));
    const fs::path ours = dir / ("ours" + std::to_string(k++));
    fs::create_directories(theirs);
    fs::create_directories(ours);
    const auto made = oracle::Run("cd " + oracle::Quote(theirs.string()) + " && " + c.oracleCommand + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    std::vector<std::string> args = {movie, "-o", ours.string(), "-q"};
    args.insert(args.end(), c.ours.begin(), c.ours.end());
    const auto r = RunMov2dpx(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(namesIn(ours), namesIn(theirs));
    EXPECT_EQ(SplitLines(r.out).size(), 3u);
  }
}

TEST(NameTemplateCommand, FoldersFromATemplateAndVerifyUnderIt) {
  const fs::path dir = freshDir("folders");
  const std::string movie = CopyFixture(dir, "r10k_24_tc", "clip.mov");
  const std::string out = (dir / "out").string();
  fs::create_directories(out);
  const std::vector<std::string> naming = {"--name", "{parent}/{stem}/2048x1080/{stem}.{frame:07}.dpx",
                                           "--start-number", "1001"};
  std::vector<std::string> args = {movie, "-o", out, "-q", "--checksum", "md5"};
  args.insert(args.end(), naming.begin(), naming.end());
  const auto r = RunMov2dpx(args);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const fs::path folder = fs::path(out) / dir.filename() / "clip" / "2048x1080";
  const std::vector<std::string> printed = SplitLines(r.out);
  ASSERT_EQ(printed.size(), 48u);
  EXPECT_EQ(printed.front(), (folder / "clip.0001001.dpx").string());
  EXPECT_EQ(printed.back(), (folder / "clip.0001048.dpx").string());
  // The manifest goes where the frames go.
  EXPECT_TRUE(fs::is_regular_file(folder / "clip.md5"));

  std::vector<std::string> verify = {"verify", movie, out};
  verify.insert(verify.end(), naming.begin(), naming.end());
  auto v = RunMov2dpx(verify);
  EXPECT_EQ(v.exitStatus, 0) << v.out << v.err;
  EXPECT_NE(v.out.find("48 frames checked in " + folder.string() + ", all hold"), std::string::npos) << v.out;

  // A file of the template's shape past the movie's frames is the sequence's, and extra; one of
  // another padding is not.
  fs::copy_file(folder / "clip.0001001.dpx", folder / "clip.0001049.dpx");
  fs::copy_file(folder / "clip.0001001.dpx", folder / "clip.001050.dpx");
  v = RunMov2dpx(verify);
  EXPECT_EQ(v.exitStatus, 1);
  EXPECT_NE(v.out.find("unexpected extra frame: " + (folder / "clip.0001049.dpx").string()), std::string::npos)
      << v.out;
  EXPECT_EQ(v.out.find("clip.001050.dpx"), std::string::npos) << v.out;
  // Without the template verify looks for other names, and finds none.
  v = RunMov2dpx({"verify", movie, out, "--start-number", "1001"});
  EXPECT_EQ(v.exitStatus, 1);
  EXPECT_NE(v.out.find("48 missing"), std::string::npos) << v.out;
}

TEST(NameTemplateCommand, MoviesOfOneNameRefusedWhateverTheTemplateAndBadTemplatesAreUsageErrors) {
  const fs::path dir = freshDir("collisions");
  const std::string a = CopyFixture(dir / "cardA", "r10k_24_tc", "clip.mov");
  const std::string b = CopyFixture(dir / "cardB", "r10k_24_tc", "clip.mov");
  const std::string out = (dir / "out").string();
  fs::create_directories(out);
  fs::create_directories(dir / "out2");
  // {stem} alone puts both on one set of names; {parent} keeps them apart.
  auto r = RunMov2dpx({a, b, "-o", out, "-q", "--name", "{stem}.#######.dpx"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("would replace those written for " + a + " in this run (" + out + "/clip.0000000.dpx)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(namesIn(out).size(), 48u);
  r = RunMov2dpx({a, b, "-o", (dir / "out2").string(), "-q", "--name", "{parent}/{stem}.#######.dpx"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(namesIn(dir / "out2"), (std::vector<std::string>{"cardA", "cardB"}));

  for (const std::string& command : {std::string(), std::string("verify")}) {
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.insert(args.end(), {a, "--name", "{stem}.dpx"});
    r = RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("--name '{stem}.dpx': no frame number ({frame}, #, %0Nd), so frames would share a name"),
              std::string::npos)
        << r.err;
  }
}
