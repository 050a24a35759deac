// Ctrl-C while mov2dpx runs: the first SIGINT asks the conversion to stop after the frame in hand,
// a second one ends the process at once. The signal handler only counts and writes to a pipe; a
// thread of ours reads the pipe and calls the stop function, outside the signal handler.
#pragma once

#include <functional>
#include <thread>

namespace cli {

class InterruptWatcher {
 public:
  // Installs the handler; onInterrupt runs on the watcher's thread after the first SIGINT.
  explicit InterruptWatcher(std::function<void()> onInterrupt);
  // Restores the previous handler.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Whether a SIGINT arrived since the watcher was installed.
  static bool interrupted();

 private:
  void watch();

  std::function<void()> onInterrupt_;
  int pipe_[2] = {-1, -1};
  std::thread thread_;
  bool installed_ = false;
};

}  // namespace cli
