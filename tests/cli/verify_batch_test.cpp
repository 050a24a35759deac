// verify as a facility runs it over a delivery: with the conversion's own operands and options (two
// cards, -r -s -o), one summary per movie and a total, a changed byte named; and sequences written
// with --decode, held by their headers, sizes and manifest sums.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;

namespace {

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_verify_batch", name); }

void ChangeByte(const fs::path& path, std::streamoff at) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(at);
  const char old = static_cast<char>(f.get());
  f.seekp(at);
  f.put(static_cast<char>(old ^ 0x5a));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(VerifyBatch, ChecksEveryCardsMovieWhereTheConversionPutIt) {
  const fs::path dir = freshDir("cards");
  const std::string a = CopyFixture(dir / "cards" / "A001", "r10k_24_tc", "A001C001.mov");
  const std::string b = CopyFixture(dir / "cards" / "B002" / "CLIPS", "r210_25_tc", "B002C007.mov");
  const std::string cards = (dir / "cards").string();
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunMov2dpx({"-r", "-s", "-q", "--checksum", "md5", "-o", out.string(), cards}).exitStatus, 0);

  const fs::path report = dir / "verify.json";
  const auto held = RunMov2dpx({"verify", "-r", "-s", "-o", out.string(), "--report", report.string(), cards});
  EXPECT_EQ(held.exitStatus, 0) << held.out << held.err;
  {
    std::ifstream in(report);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j["movies"].size(), 2u);
    // The range checked, with the timecodes its headers are held to.
    EXPECT_EQ(j["movies"][0]["output"]["timecode_in"], "01:00:00:00");
    EXPECT_EQ(j["movies"][0]["output"]["timecode_out"], "01:00:01:23");
    EXPECT_EQ(j["movies"][1]["output"]["timecode_out"], "10:00:01:04");
    EXPECT_EQ(j["totals"]["frames"], 78);
  }
  EXPECT_TRUE(Has(held.out, a + ": 48 frames checked in " + (out / "A001C001_").string() + ", all hold")) << held.out;
  EXPECT_TRUE(Has(held.out, b + ": 30 frames checked in " + (out / "B002C007_").string() + ", all hold")) << held.out;
  EXPECT_TRUE(Has(held.out, "verify: 2 movies, 78 frames checked, all hold")) << held.out;

  const fs::path changed = out / "B002C007_" / "B002C007_00017.dpx";
  ChangeByte(changed, 3000);
  const auto faulty = RunMov2dpx({"verify", "-r", "-s", "-o", out.string(), "-j", "3", cards});
  EXPECT_EQ(faulty.exitStatus, 1) << faulty.out;
  EXPECT_TRUE(Has(faulty.out, "changed payload: " + changed.string() + " (frame 17)")) << faulty.out;
  EXPECT_TRUE(Has(faulty.out, "checksum mismatch: " + changed.string() + " (frame 17)")) << faulty.out;
  EXPECT_TRUE(Has(faulty.out, a + ": 48 frames checked in " + (out / "A001C001_").string() + ", all hold"))
      << faulty.out;
  EXPECT_TRUE(Has(faulty.out, "verify: 2 movies, 78 frames checked, 1 movie with faults (2 faults)")) << faulty.out;

  // Without -r the card's subfolders are not taken, as in the conversion: no movie, said so.
  const auto flat = RunMov2dpx({"verify", "-s", "-o", out.string(), cards});
  EXPECT_EQ(flat.exitStatus, 1);
  EXPECT_TRUE(Has(flat.err, "no movies in " + cards + " (2 subfolders; -r takes them)")) << flat.err;
  // The older form still names the folder the files are in.
  const auto old = RunMov2dpx({"verify", a, (out / "A001C001_").string()});
  EXPECT_EQ(old.exitStatus, 0) << old.out << old.err;
  // A manifest named for several movies is a usage error.
  const auto two = RunMov2dpx({"verify", "-r", "-s", "-o", out.string(), "--checksum", "x.md5", cards});
  EXPECT_EQ(two.exitStatus, 2);
}

#ifdef MOV2DPX_WITH_DECODERS
// A --decode delivery: every file there, its header the decoded picture's (codec, size, timecode),
// its size, and its sum the manifest's; the pictures themselves by the manifest only. Found as
// decoded by the files' headers, with or without --decode, at either depth.
TEST(VerifyBatch, ADecodedDeliveryIsHeldByItsHeadersSizesAndManifest) {
  const struct {
    const char* name;
    std::vector<std::string> convert;
    std::vector<std::string> verify;
  } cases[] = {
      {"10-bit, found by its headers", {"--decode"}, {}},
      {"10-bit, told", {"--decode"}, {"--decode"}},
      {"16-bit, found by its headers", {"--decode-depth", "16"}, {}},
      {"the plain header", {"--decode", "--plain-header"}, {"--plain-header"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = freshDir(std::string("decoded_") + std::to_string(&c - cases));
    const std::string movie = CopyFixture(dir, "decode/prores_hq", "clip.mov");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::vector<std::string> convert = {"-q", "--checksum", "md5", "-o", out.string()};
    convert.insert(convert.end(), c.convert.begin(), c.convert.end());
    convert.push_back(movie);
    ASSERT_EQ(RunMov2dpx(convert).exitStatus, 0);
    std::vector<std::string> verify = {"verify", "-o", out.string()};
    verify.insert(verify.end(), c.verify.begin(), c.verify.end());
    verify.push_back(movie);

    const auto held = RunMov2dpx(verify);
    EXPECT_EQ(held.exitStatus, 0) << held.out << held.err;
    EXPECT_TRUE(Has(held.out, "6 frames checked in " + out.string() + ", all hold")) << held.out;
    EXPECT_TRUE(Has(held.out, "decoded pictures: their image data checked by the manifest only")) << held.out;

    ChangeByte(out / "clip_00004.dpx", 2048 + 999);
    const auto faulty = RunMov2dpx(verify);
    EXPECT_EQ(faulty.exitStatus, 1) << faulty.out;
    EXPECT_TRUE(Has(faulty.out, "checksum mismatch: " + (out / "clip_00004.dpx").string() + " (frame 4)"))
        << faulty.out;
    EXPECT_TRUE(Has(faulty.out, ": 5 hold, 1 checksum mismatch")) << faulty.out;
    ChangeByte(out / "clip_00004.dpx", 2048 + 999);  // back as it was

    // Without the manifest nothing can hold the pictures: said, exit 2, not a fault per frame.
    fs::remove(out / "clip.md5");
    const auto bare = RunMov2dpx(verify);
    EXPECT_EQ(bare.exitStatus, 2) << bare.out << bare.err;
    EXPECT_TRUE(Has(bare.err, "decoded frames: give the manifest (--checksum) to verify them")) << bare.err;
    EXPECT_EQ(bare.out, "");
  }
}
#endif

// Long checks and rewraps show how far they are on a terminal (the movie's frames, its rate and
// time left, and the batch's time left), and nothing when standard error is no terminal.
TEST(VerifyBatch, ProgressOnATerminalOnly) {
  const fs::path dir = freshDir("progress");
  const std::string a = CopyFixture(dir / "cards", "r10k_24_tc", "A.mov");
  const std::string b = CopyFixture(dir / "cards", "r10k_12", "B.mov");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunMov2dpx({"-q", "-o", out.string(), (dir / "cards").string()}).exitStatus, 0);
  clitest::RunOptions onTerminal;
  onTerminal.stderrOnTerminal = true;
  onTerminal.columns = 400;  // wide enough for the paths of the build tree
  const auto shown = RunMov2dpx({"verify", "-o", out.string(), (dir / "cards").string()}, onTerminal);
  EXPECT_EQ(shown.exitStatus, 0) << shown.err;
  EXPECT_TRUE(Has(shown.err, "\r\033[Kverify 1 of 2: " + a + ": 48/48 frames, ")) << shown.err;
  EXPECT_TRUE(Has(shown.err, "\r\033[Kverify 2 of 2: " + b + ": 12/12 frames, ")) << shown.err;
  EXPECT_TRUE(Has(shown.err, " left (batch ")) << shown.err;
  const auto piped = RunMov2dpx({"verify", "-o", out.string(), (dir / "cards").string()});
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.err, "");
  const auto quiet = RunMov2dpx({"verify", "-q", "-o", out.string(), (dir / "cards").string()}, onTerminal);
  EXPECT_FALSE(Has(quiet.err, "frames")) << quiet.err;

  // A one-file sequence counts "1/1 frame".
  const fs::path one = dir / "one";
  ASSERT_EQ(RunMov2dpx({"-q", "-o", one.string(), "--frames", "5+1", b}).exitStatus, 0);
  const struct {
    std::string firstFile;
    const char* movie;
    const char* says;
  } rewraps[] = {
      {out.string() + "/B_00000.dpx", "back.mov", ": 12/12 frames"},
      {one.string() + "/B_00005.dpx", "one.mov", ": 1/1 frame,"},
  };
  for (const auto& c : rewraps) {
    SCOPED_TRACE(c.movie);
    const std::string movie = (dir / c.movie).string();
    const auto rewrap = RunMov2dpx({"to-movie", c.firstFile, "-o", movie}, onTerminal);
    EXPECT_EQ(rewrap.exitStatus, 0) << rewrap.err;
    EXPECT_TRUE(Has(rewrap.err, "\r\033[Kto-movie " + movie + c.says)) << rewrap.err;
  }
}
