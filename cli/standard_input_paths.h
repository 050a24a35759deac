// Paths read from standard input while the conversion runs: a thread of ours reads whatever has
// arrived and splits it into paths (one a line, or NUL-separated), so that each movie can start as
// soon as its path is there (`find ... | mov2dpx -`, a slow producer). Waiting for a path ends with
// the input, or at once when the run is asked to stop (Ctrl-C while a pipeline is still open).
// A movie's own bytes piped in (`mov2dpx < clip.mov`) are told from a list of paths by their first
// bytes, before any path is handed out; binary bytes without -0 (NULs in a line longer than any
// path: `cat /dev/zero | mov2dpx -`) are refused as such and reading ends. Reading pauses while
// kMaxWaitingRecords records wait to be taken: an endless producer is held back by its pipe rather
// than kept in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace cli {

class StandardInputPaths {
 public:
  static constexpr std::size_t kMaxWaitingRecords = 64;

  // Starts reading fd; records end at `separator` ('\n' or '\0').
  StandardInputPaths(int fd, char separator);
  // Stops the reading thread (it never blocks in a read) and joins it.
  ~StandardInputPaths();
  StandardInputPaths(const StandardInputPaths&) = delete;
  StandardInputPaths& operator=(const StandardInputPaths&) = delete;

  enum class Start { paths, movieBytes, canceled };
  // Waits until the first bytes tell what the input holds (or it ends, or cancel() is called).
  Start waitForStart();

  // One record of the input: a path, or a record refused and why.
  struct Record {
    std::string path;
    std::string refusal;  // empty for a path
  };
  // The next record, waiting for it; none at the end of the input or after cancel().
  std::optional<Record> next();
  // Records that have arrived and wait to be taken.
  std::int32_t waiting();
  // Ends every wait, now and later.
  void cancel();

 private:
  void read();
  void take(const char* bytes, std::size_t n);
  void endRecord();
  void decide(bool atEnd);

  int fd_;
  char separator_;
  int quit_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Record> records_;
  std::string head_;       // the first bytes, until they have told what the input holds
  std::string current_;    // the record being read
  bool overlong_ = false;  // the current record passed the longest path there can be
  std::size_t lineNumber_ = 0;
  std::optional<Start> start_;
  bool ended_ = false;
  bool canceled_ = false;
  bool quitting_ = false;  // the destructor ends the reading thread
  bool binary_ = false;    // binary bytes were refused: nothing more is read
  std::thread thread_;
};

}  // namespace cli
