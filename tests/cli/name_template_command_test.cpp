// --name on ffmpeg's fixtures: the names ffmpeg's image2 and oiiotool give for the same patterns,
// folders made from a template, verify under the same template, and two movies of one name that a
// template would put on the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
// to-movie takes each sequence back.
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
    // to-movie reads what we wrote: the three frames, from the first file's timecode.
    const std::string back = (dir / ("back" + std::to_string(k) + ".mov")).string();
    const auto m = RunMov2dpx({"to-movie", ours.string(), "-o", back});
    ASSERT_EQ(m.exitStatus, 0) << m.err;
    const auto probe = oracle::Run("ffprobe -v error -count_packets -show_entries stream=nb_read_packets:"
                                   "stream_tags=timecode -of default=nw=1 -select_streams v:0 " + oracle::Quote(back));
    EXPECT_NE(probe.out.find("nb_read_packets=3"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("TAG:timecode=01:00:00:00"), std::string::npos) << probe.out;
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

namespace {

// iinfo -v of one file: its "key: value" lines.
std::string iinfoOf(const fs::path& file) {
  const auto r = oracle::Run("iinfo -v " + oracle::Quote(file.string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

}  // namespace

// A camera's reel from the timecode track to the folder, the header (as OpenImageIO reads it),
// info, verify, and back into a movie's timecode track (as ffprobe reads it).
TEST(NameTemplateCommand, TheReelFromTheMovieToTheFilesAndBack) {
  const fs::path dir = freshDir("reel");
  const std::string movie = CopyFixture(dir, "r10k_24_reel", "clip.mov");  // 24 frames, reel A001
  const std::string out = (dir / "out").string();
  fs::create_directories(out);
  const std::vector<std::string> naming = {"--name", "{reel}/{stem}.{frame:07}.dpx", "--start-number", "1001"};
  std::vector<std::string> args = {movie, "-o", out, "-q"};
  args.insert(args.end(), naming.begin(), naming.end());
  auto r = RunMov2dpx(args);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const fs::path reel = fs::path(out) / "A001";
  const std::vector<std::string> printed = SplitLines(r.out);
  ASSERT_EQ(printed.size(), 24u);
  EXPECT_EQ(printed.front(), (reel / "clip.0001001.dpx").string());
  EXPECT_EQ(printed.back(), (reel / "clip.0001024.dpx").string());
  // Each file: the reel, its place in the sequence counted from the first file's number, the
  // sequence's length.
  for (const int k : {0, 1, 23}) {
    SCOPED_TRACE(k);
    const std::string info = iinfoOf(printed[static_cast<std::size_t>(k)]);
    EXPECT_NE(info.find("dpx:InputDevice: \"A001\""), std::string::npos) << info;
    EXPECT_NE(info.find("dpx:FramePosition: " + std::to_string(1001 + k) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("dpx:SequenceLength: 24\n"), std::string::npos) << info;
  }
  std::vector<std::string> verify = {"verify", movie, out};
  verify.insert(verify.end(), naming.begin(), naming.end());
  r = RunMov2dpx(verify);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;

  // info names the reel; so does --json.
  r = RunMov2dpx({"info", movie});
  EXPECT_NE(r.out.find("  reel: A001\n"), std::string::npos) << r.out;
  r = RunMov2dpx({"info", "--json", movie});
  EXPECT_NE(r.out.find("\"reel\": \"A001\""), std::string::npos) << r.out;

  // The reel folder back into a movie: its timecode track names the reel again.
  const std::string back = (dir / "back.mov").string();
  r = RunMov2dpx({"to-movie", reel.string(), "-o", back});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const auto probe = oracle::Run("ffprobe -v error -select_streams d:0 -show_entries stream_tags=reel_name,timecode "
                                 "-of default=nw=1 " + oracle::Quote(back));
  EXPECT_NE(probe.out.find("TAG:reel_name=A001"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("TAG:timecode=01:00:00:00"), std::string::npos) << probe.out;
  r = RunMov2dpx({"info", "--json", back});
  EXPECT_NE(r.out.find("\"reel\": \"A001\""), std::string::npos) << r.out;
  // A movie without a reel: null, and {reel} is the stem.
  r = RunMov2dpx({"info", "--json", CopyFixture(dir, "r10k_24_notc")});
  EXPECT_NE(r.out.find("\"reel\": null"), std::string::npos) << r.out;
}

// --reel and --set land at their offsets; verify holds the files to them; bad values are usage
// errors naming the field and its room.
TEST(NameTemplateCommand, ReelAndHeaderTextGivenByHand) {
  const fs::path dir = freshDir("set");
  const std::string movie = CopyFixture(dir, "r10k_24_reel", "clip.mov");
  const std::string out = (dir / "out").string();
  fs::create_directories(out);
  const std::vector<std::string> given = {"--reel",        "B002",         "--set", "project=Night Shoot",
                                          "--set",         "copyright=(c) 2027 Example Films",
                                          "--set",         "slate=Sc 12 Tk 3", "--set", "frame-id=F-17",
                                          "--set",         "user-bits=0A0B0C0D", "--name", "{reel}/{stem}_#####.dpx"};
  std::vector<std::string> args = {movie, "-o", out, "-q", "--frames", "0-1"};
  args.insert(args.end(), given.begin(), given.end());
  auto r = RunMov2dpx(args);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const fs::path file = fs::path(out) / "B002" / "clip_00000.dpx";
  const std::vector<std::uint8_t> bytes = m2dtest::ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), 2048u + 64 * 48 * 4);
  auto text = [&](std::size_t offset, std::size_t size) {
    const auto* p = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(p, strnlen(p, size));
  };
  EXPECT_EQ(text(1556, 32), "B002");
  EXPECT_EQ(text(260, 200), "Night Shoot");
  EXPECT_EQ(text(460, 200), "(c) 2027 Example Films");
  EXPECT_EQ(text(1764, 100), "Sc 12 Tk 3");
  EXPECT_EQ(text(1732, 32), "F-17");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 1924, bytes.begin() + 1928),
            (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
  const std::string info = iinfoOf(file);
  EXPECT_NE(info.find("dpx:InputDevice: \"B002\""), std::string::npos) << info;
  EXPECT_NE(info.find("DocumentName: \"Night Shoot\""), std::string::npos) << info;
  EXPECT_NE(info.find("Copyright: \"(c) 2027 Example Films\""), std::string::npos) << info;
  EXPECT_NE(info.find("dpx:SlateInfo: \"Sc 12 Tk 3\""), std::string::npos) << info;

  // verify expects what it is given: the same options hold, others do not.
  std::vector<std::string> verify = {"verify", movie, out, "--frames", "0-1"};
  verify.insert(verify.end(), given.begin(), given.end());
  r = RunMov2dpx(verify);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  *std::find(verify.begin(), verify.end(), "slate=Sc 12 Tk 3") = "slate=Sc 12 Tk 4";
  r = RunMov2dpx(verify);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.out.find("2 changed header"), std::string::npos) << r.out;

  const struct {
    std::vector<std::string> args;
    const char* error;
  } usage[] = {
      {{"--set", "project=" + std::string(200, 'x')},
       "--set project: 200 characters do not fit project (offset 260, room for 199 characters)"},
      {{"--set", "input-device=" + std::string(32, 'R')},
       "--set input-device: 32 characters do not fit input-device (offset 1556, room for 31 characters)"},
      {{"--reel", std::string(32, 'R')},
       "--reel: 32 characters do not fit input-device (offset 1556, room for 31 characters)"},
      {{"--set", "slate=Tak\xc3\xa9"}, "--set slate: only printable ASCII goes into slate (offset 1764, room for 99 "
                                       "characters)"},
      {{"--set", "frame-id=a\tb"}, "--set frame-id: only printable ASCII goes into frame-id (offset 1732, room for 31 "
                                   "characters)"},
      {{"--set", "lens=35mm"},
       "--set: unknown field 'lens' (the fields: project, copyright, slate, frame-id, input-device, user-bits)"},
      {{"--set", "project"},
       "--set wants FIELD=VALUE (FIELD: project, copyright, slate, frame-id, input-device, user-bits), not 'project'"},
      {{"--set", "user-bits=12345"}, "--set user-bits: 8 hex digits go into user-bits (offset 1924, 32 bits), not '12345'"},
  };
  for (const auto& c : usage) {
    for (const std::string& command : {std::string(), std::string("verify")}) {
      SCOPED_TRACE(c.error + (" " + command));
      std::vector<std::string> a;
      if (!command.empty()) a.push_back(command);
      a.push_back(movie);
      a.insert(a.end(), c.args.begin(), c.args.end());
      r = RunMov2dpx(a);
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}
