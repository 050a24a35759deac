// A conversion killed part way leaves only whole DPX files under the frames' names.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/support/movie_builder.h"
#include "tests/support/process_state.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;

namespace {

// Tells the test once `tell` frames are out (a byte 't' on `toldFd`), then holds the conversion
// for good once `hold` frames are (a byte 'h'): it is still under way whenever the kill comes,
// however late a loaded machine lets the test run.
class TellThenHold : public CancelQuery {
 public:
  TellThenHold(int tell, int hold, int toldFd) : tell_(tell), hold_(hold), toldFd_(toldFd) {}
  bool isCanceled() override {
    ++told_;
    if (told_ == tell_) say('t');
    if (told_ >= hold_) {
      say('h');
      for (;;) ::pause();
    }
    return false;
  }

 private:
  void say(char c) { [[maybe_unused]] const ssize_t n = ::write(toldFd_, &c, 1); }

  int tell_, hold_, toldFd_;
  int told_ = 0;
};

}  // namespace

TEST(KilledConversion, LeavesNoTruncatedFrameFile) {
  const fs::path dir = trtest::freshDir("killed");
  // Held with frames to spare: the writers may be ahead of the frames told by 32 MiB of frames.
  constexpr int kFrames = 64;
  constexpr int kKilledAfter = 5;
  constexpr int kHeldAfter = 16;
  constexpr std::size_t kSampleSize = 1 << 20;  // large enough that a kill lands inside a write
  {
    m2dtest::MovieBuilder b;
    m2dtest::VideoShape shape;
    shape.width = 512;
    shape.height = 512;
    shape.durations.assign(kFrames, 100);
    shape.sampleSize = kSampleSize;
    b.addVideo(shape);
    ASSERT_EQ(b.write((dir / "a.mov").string()), qt::noErr) << b.firstError();
  }
  fs::create_directory(dir / "out");

  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(told[0]);
    QTToDPXTranslator tr;
    // Four writers: while a frame is told, the next ones are being written.
    TranslationOptions options;
    options.workers = 4;
    tr.setOptions(options);
    TellThenHold hold(kKilledAfter, kHeldAfter, told[1]);
    tr.translateQtToDpx((dir / "a.mov").string(), (dir / "out").string(), ".dpx", false, &hold);
    _exit(0);
  }
  ::close(told[1]);
  // Killed once a few frames are out, at a moment a frame's file is open for writing (unless the
  // conversion is held by then: nothing is written any more).
  pollfd wait{told[0], POLLIN, 0};
  char said = 0;
  const bool framesOut = ::poll(&wait, 1, 120'000) == 1 && ::read(told[0], &said, 1) == 1;
  EXPECT_TRUE(framesOut) << "no frame was told";
  const std::string out = fs::canonical(dir / "out").string();  // as the kernel names open files
  while (framesOut && !m2dtest::HasFileOpenIn(child, out) && ::poll(&wait, 1, 0) == 0) {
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
  EXPECT_GE(whole, kKilledAfter);
  EXPECT_LT(whole, kFrames);
}
