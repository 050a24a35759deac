// The command loads FFmpeg's libraries only for --decode: the decoders are a shared object of their
// own beside the program, opened on first use. Seen through strace, which lists every shared
// library the process opens; and a copy of the program without the object says that it is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"
#include "tests/translator/ffmpeg_oracle.h"

namespace fs = std::filesystem;
using clitest::RunMov2dpx;

namespace {

#ifdef MOV2DPX_WITH_DECODERS

struct Opened {
  int status = -1;
  std::set<std::string> libraries;  // the shared objects the process (and its threads) opened
};

// Runs the program under strace and collects the shared libraries it opened with success.
Opened OpenedLibraries(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  const fs::path trace = dir / "trace.txt";
  // LeakSanitizer cannot work under ptrace; the other tests look for leaks.
  std::string command = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=open,openat -o " + oracle::Quote(trace.string()) + " " +
                        oracle::Quote(program);
  for (const std::string& a : args) command += " " + oracle::Quote(a);
  Opened o;
  o.status = oracle::Run(command + " >/dev/null 2>&1").status;
  for (const std::string& line : clitest::SplitLines(m2dtest::ReadFileText(trace))) {
    const auto open = line.find('"');
    const auto close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || line.find(" = -1 ") != std::string::npos) continue;
    const std::string path = line.substr(open + 1, close - open - 1);
    const std::string name = fs::path(path).filename().string();
    if (name.find(".so") != std::string::npos && name != "ld.so.cache") o.libraries.insert(path);
  }
  return o;
}

bool AnyNamed(const std::set<std::string>& paths, const std::string& part) {
  for (const std::string& p : paths) {
    if (fs::path(p).filename().string().find(part) != std::string::npos) return true;
  }
  return false;
}

std::string Listed(const std::set<std::string>& paths) {
  std::string s;
  for (const std::string& p : paths) s += p + "\n";
  return s;
}

TEST(CodecLoading, OnlyDecodingOpensFfmpegsLibraries) {
  const std::string r10k = moviefacts::FixturePath("r10k_24_tc.mov");
  const std::string prores = moviefacts::FixturePath("decode/prores_hq.mov");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool decodes;
  };
  const std::vector<Case> cases = {
      {"convert", {"-q", "-j", "4", r10k}, false},
      {"checksum", {"-q", "--checksum", "md5", r10k}, false},
      {"info_rgb", {"info", r10k}, false},
      {"decode", {"-q", "--decode", prores}, true},
      {"info_prores", {"info", prores}, true},
      {"audio_pcm", {"-q", "--audio", "wav", moviefacts::FixturePath("sound/in24le.mov")}, false},
      {"audio_aac", {"-q", "--audio", "wav", moviefacts::FixturePath("sound/aac.mov")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = m2dtest::FreshDir("cli_codec_loading", c.name);
    std::vector<std::string> args = c.args;
    if (args.front() != "info") args.insert(args.begin(), {"-o", dir.string()});
    const Opened o = OpenedLibraries(clitest::Mov2dpxPath(), args, dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(AnyNamed(o.libraries, "libavcodec"), c.decodes) << Listed(o.libraries);
    EXPECT_EQ(AnyNamed(o.libraries, "libmov2dpx_ffmpeg"), c.decodes) << Listed(o.libraries);
    if (!c.decodes) {
      EXPECT_LE(o.libraries.size(), 20U) << Listed(o.libraries);
    }
  }
}

TEST(CodecLoading, AProgramWithoutItsDecodersSaysWhereItLookedAndConvertsTheRest) {
  // A copy of the program alone in a folder: neither beside it nor in ../lib/mov2dpx/codec/ is the object.
  const fs::path dir = m2dtest::FreshDir("cli_codec_loading", "missing");
  const fs::path program = dir / "bin" / "mov2dpx";
  fs::create_directories(program.parent_path());
  fs::copy_file(clitest::Mov2dpxPath(), program);
  fs::create_directories(dir / "out");
  const std::string prores = moviefacts::FixturePath("decode/prores_hq.mov");

  const auto decode = oracle::Run(oracle::Quote(program.string()) + " --decode -q -o " +
                                  oracle::Quote((dir / "out").string()) + " " + oracle::Quote(prores) + " 2>&1");
  EXPECT_EQ(decode.status, 1) << decode.out;
  const std::string beside = (dir / "bin" / "libmov2dpx_ffmpeg.so").string();
  const std::string installed = (dir / "lib" / "mov2dpx" / "codec" / "libmov2dpx_ffmpeg.so").string();
  EXPECT_EQ(decode.out, "mov2dpx: --decode: the decoders are not installed: no " + beside + " nor " + installed + "\n");
  EXPECT_TRUE(fs::is_empty(dir / "out"));

  const auto info = oracle::Run(oracle::Quote(program.string()) + " info " + oracle::Quote(prores));
  EXPECT_NE(info.out.find("--decode: needed for RGB images of codec apch; the decoders are not installed"),
            std::string::npos)
      << info.out;

  const auto copy = oracle::Run(oracle::Quote(program.string()) + " -q -o " + oracle::Quote((dir / "out").string()) +
                                " " + oracle::Quote(moviefacts::FixturePath("r10k_24_tc.mov")));
  EXPECT_EQ(copy.status, 0) << copy.out;
  EXPECT_EQ(clitest::SplitLines(copy.out).size(), 48U);
}

#endif

}  // namespace
