// A progress line on a terminal for the commands that are not the conversion (verify, to-movie):
// one line on standard error, redrawn in place at most ten times a second, with frames done, frames
// a second and time left, for the movie in hand and, for a batch, for the whole batch. Drawn only
// on a terminal; a run whose standard error is a pipe or a file gets nothing from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace cli {

class CountProgress {
 public:
  // terminal: whether standard error is one (and the run is not quiet); columns: its width.
  CountProgress(std::ostream& err, bool terminal, int columns);
  ~CountProgress();
  CountProgress(const CountProgress&) = delete;
  CountProgress& operator=(const CountProgress&) = delete;

  // The batch's frames in all (0: one item only, no batch figure).
  void setBatchTotal(std::int64_t frames) { batchTotal_ = frames; }
  // An item (a movie) begins: what is done ("verify 2 of 5") and to what path.
  void begin(const std::string& what, const std::string& path);
  // Frames of the item in hand done so far, of its total.
  void update(std::int64_t done, std::int64_t total);
  // The item ended; its frames count towards the batch. The line is cleared.
  void end();
  // Clears the line, so that a message can be written above it.
  void clear();

  // "1:05", "1:02:03".
  static std::string Duration(double seconds);

 private:
  using Clock = std::chrono::steady_clock;
  void draw();

  std::ostream& err_;
  bool terminal_;
  int columns_;
  std::string what_;
  std::string path_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  std::int64_t batchTotal_ = 0;
  std::int64_t batchDone_ = 0;  // frames of the items ended
  Clock::time_point start_ = Clock::now();
  Clock::time_point itemStart_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool shown_ = false;
};

}  // namespace cli
