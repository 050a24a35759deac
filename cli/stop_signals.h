// The signals that ask mov2dpx to stop: Ctrl-C (SIGINT), a scheduler or kill (SIGTERM) and a closed
// terminal (SIGHUP). The first one asks the conversion to stop after the frame in hand, so that every
// file on disk is whole and listed; a second one ends the process at once. A closed output pipe
// (SIGPIPE) is ignored here: the write that meets it fails and says so. The signal handler only
// records and writes to a pipe; a thread of ours reads the pipe and calls the stop function,
// outside the signal handler.
#pragma once

#include <functional>
#include <thread>

namespace cli {

class StopSignals {
 public:
  // Installs the handlers; onStop runs on the watcher's thread after the first stop signal.
  explicit StopSignals(std::function<void()> onStop);
  // Restores the previous handlers.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal since the handlers were installed, 0 when none came.
  static int received();
  // The exit status for it, as a shell reports a process that signal ended (128 + its number).
  static int exitStatus();

 private:
  void watch();

  std::function<void()> onStop_;
  int pipe_[2] = {-1, -1};
  std::thread thread_;
  bool installed_ = false;
};

}  // namespace cli
