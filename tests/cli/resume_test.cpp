// --resume as a person uses it after an interrupted or damaged delivery: files that hold exactly
// what the run would write stay untouched (same inode, same modification time), every other frame
// is written, the manifest lists every file, and the folder verifies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::DpxPaths;
using clitest::RunMov2dpx;
using clitest::SplitLines;

namespace {

fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_resume", name); }

struct Identity {
  ino_t inode = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void ChangeByte(const std::string& path, std::streamoff at) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(at);
  const char old = static_cast<char>(f.get());
  f.seekp(at);
  f.put(static_cast<char>(old ^ 0x5a));
}

std::size_t LineCount(const fs::path& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace

// 48 frames with a manifest; three files deleted, one with a changed image byte, one with a changed
// header byte (its timecode), one cut short. --resume writes those six and keeps the 42 others.
TEST(Resume, WritesWhatIsMissingOrChangedAndKeepsTheRestUntouched) {
  const fs::path dir = freshDir("damaged");
  const std::string movie = CopyFixture(dir, "r10k_24_tc", "clip.mov");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunMov2dpx({"-q", "--checksum", "md5", "-o", out.string(), movie}).exitStatus, 0);
  const std::vector<std::string> files = DpxPaths(out.string(), "clip", 48);
  std::vector<Identity> before;
  for (const std::string& f : files) before.push_back(IdentityOf(f));

  const std::vector<std::size_t> deleted = {0, 20, 47}, payload = {5}, header = {30}, cut = {40};
  for (std::size_t k : deleted) fs::remove(files[k]);
  for (std::size_t k : payload) ChangeByte(files[k], 2048 + 1000);
  for (std::size_t k : header) ChangeByte(files[k], 1921);  // in the time code
  for (std::size_t k : cut) fs::resize_file(files[k], fs::file_size(files[k]) - 4);
  // Changed in place, a file keeps its inode: only its time can show that it was written again.
  for (std::size_t k : payload) before[k] = IdentityOf(files[k]);
  for (std::size_t k : header) before[k] = IdentityOf(files[k]);
  for (std::size_t k : cut) before[k] = IdentityOf(files[k]);

  const fs::path report = dir / "resume.json";
  const auto r = RunMov2dpx({"--resume", "--checksum", "md5", "-o", out.string(), "--report", report.string(), movie});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Every file of the sequence is listed, kept or written, in frame order.
  EXPECT_EQ(SplitLines(r.out), files);
  EXPECT_NE(r.err.find("48 of 48 frames: 6 written, 42 kept"), std::string::npos) << r.err;
  std::vector<std::size_t> rewritten;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!(IdentityOf(files[k]) == before[k])) rewritten.push_back(k);
  }
  EXPECT_EQ(rewritten, (std::vector<std::size_t>{0, 5, 20, 30, 40, 47}));

  EXPECT_EQ(LineCount(out / "clip.md5"), 48u);
  const auto sums = RunMov2dpx({"verify", movie, out.string()});
  EXPECT_EQ(sums.exitStatus, 0) << sums.out;
  EXPECT_NE(sums.out.find("48 frames checked"), std::string::npos) << sums.out;
  EXPECT_NE(sums.out.find("all hold (checksums: " + (out / "clip.md5").string() + ")"), std::string::npos)
      << sums.out;
  EXPECT_EQ(std::system(("cd '" + out.string() + "' && md5sum -c --quiet clip.md5").c_str()), 0);

  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["movies"][0]["output"]["files_written"], 6);
  EXPECT_EQ(j["movies"][0]["output"]["files_kept"], 42);
  EXPECT_EQ(j["totals"]["frames"], 48);
}

// What "holds" means follows the run's options: a resume with another header (here the plain
// template) keeps nothing of a truthful run; a resume into an empty folder is a conversion.
TEST(Resume, KeepsOnlyWhatThisRunWouldWrite) {
  const fs::path dir = freshDir("options");
  const std::string movie = CopyFixture(dir, "r10k_12", "clip.mov");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const auto first = RunMov2dpx({"--resume", "-o", out.string(), movie});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_NE(first.err.find("12 of 12 frames written"), std::string::npos) << first.err;
  const std::vector<std::string> files = DpxPaths(out.string(), "clip", 12);
  const Identity before = IdentityOf(files[3]);

  const auto plain = RunMov2dpx({"--resume", "--plain-header", "-o", out.string(), movie});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_NE(plain.err.find("12 of 12 frames written"), std::string::npos) << plain.err;
  EXPECT_FALSE(IdentityOf(files[3]) == before);
  EXPECT_EQ(RunMov2dpx({"verify", "--plain-header", movie, out.string()}).exitStatus, 0);

  const Identity plainFile = IdentityOf(files[3]);
  const auto again = RunMov2dpx({"--resume", "--plain-header", "-o", out.string(), movie});
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_NE(again.err.find("12 of 12 frames: 0 written, 12 kept"), std::string::npos) << again.err;
  EXPECT_TRUE(IdentityOf(files[3]) == plainFile);
}

#ifdef MOV2DPX_WITH_DECODERS
// Decoded pictures are held the same way: the picture decoded again against the file's bytes.
TEST(Resume, KeepsDecodedPicturesThatHold) {
  const fs::path dir = freshDir("decoded");
  const std::string movie = CopyFixture(dir, "decode/prores_hq", "clip.mov");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunMov2dpx({"-q", "--decode", "--checksum", "md5", "-o", out.string(), movie}).exitStatus, 0);
  const std::vector<std::string> files = DpxPaths(out.string(), "clip", 6);
  fs::remove(files[2]);
  const Identity kept = IdentityOf(files[4]);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const auto r = RunMov2dpx({"--resume", "--decode", "-j", jobs, "--checksum", "md5", "-o", out.string(), movie});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.err.find("6 of 6 frames: 1 written, 5 kept"), std::string::npos) << r.err;
    EXPECT_TRUE(IdentityOf(files[4]) == kept);
    EXPECT_EQ(LineCount(out / "clip.md5"), 6u);
    EXPECT_EQ(RunMov2dpx({"verify", "-o", out.string(), movie}).exitStatus, 0);
    fs::remove(files[2]);
  }
}
#endif
