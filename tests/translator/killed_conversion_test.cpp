// A conversion killed part way leaves only whole DPX files under the frames' names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;

TEST(KilledConversion, LeavesNoTruncatedFrameFile) {
  const fs::path dir = trtest::freshDir("killed");
  constexpr int kFrames = 400;
  constexpr std::size_t kSampleSize = 1 << 20;  // large enough that a kill lands inside a write
  m2dtest::MovieBuilder b;
  m2dtest::VideoShape shape;
  shape.width = 512;
  shape.height = 512;
  shape.durations.assign(kFrames, 100);
  shape.sampleSize = kSampleSize;
  b.addVideo(shape);
  ASSERT_EQ(b.write((dir / "a.mov").string()), qt::noErr) << b.firstError();
  fs::create_directory(dir / "out");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QTToDPXTranslator tr;
    tr.translateQtToDpx((dir / "a.mov").string(), (dir / "out").string(), ".dpx", false, nullptr);
    _exit(0);
  }
  // Kill once a few frames are out, while the conversion is still going.
  auto frameFiles = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir / "out")) n += e.path().extension() == ".dpx" ? 1 : 0;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (frameFiles() < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the conversion ended before it could be killed";

  const std::regex frameName(R"(a_\d{5}\.dpx)");
  int whole = 0;
  for (const auto& e : fs::directory_iterator(dir / "out")) {
    const std::string name = e.path().filename().string();
    if (!std::regex_match(name, frameName)) continue;  // a temporary file may be left; it has another name
    EXPECT_EQ(fs::file_size(e.path()), 2048 + kSampleSize) << name;
    ++whole;
  }
  EXPECT_GE(whole, 5);
  EXPECT_LT(whole, kFrames);
}
