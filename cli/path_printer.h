// Prints each DPX path on standard output the moment its file is whole, ended by a newline or a NUL,
// in one write of its own to the descriptor, so that the next step of a pipeline can start on it and
// a kill loses no path (nothing waits in a buffer). When standard output is gone (the reader of the
// pipe has ended) or fails, the conversion is asked to stop after the frame in hand: files that
// cannot be listed should not be written. On a terminal the paths' control bytes are shown escaped
// (cli/terminal_text.h); into a pipe they go as they are.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "translator/written_file_listener.h"

namespace cli {

class PathPrinter : public WrittenFileListener {
 public:
  // onFailure runs once, on the first write that fails.
  PathPrinter(int fd, char separator, std::function<void()> onFailure);

  void fileIsWhole(const std::string& path) override;

  // Whether a write failed, and the errno of that failure (EPIPE: the reader has gone).
  bool failed() const;
  int failureErrno() const;

 private:
  mutable std::mutex mutex_;
  int fd_;
  char separator_;
  bool escape_;
  std::function<void()> onFailure_;
  bool failed_ = false;
  int errno_ = 0;
};

}  // namespace cli
