// The action's view as mov2dpx draws it on standard error: it observes the action's two text fields
// ("File %d of %d" and the movie's path) and its progress parameters, as the host's view would.
// On a terminal one line is redrawn in place, with frames per second, MB/s and time left (for a
// batch of movies, also the batch's), and each movie's result stays above it; otherwise one plain
// line per movie; quiet draws nothing but the results of movies that failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "action/QTToDPXAction.h"
#include "platform/workflow/observation.h"

namespace cli {

class ProgressView {
 public:
  enum class Mode { Terminal, Plain, Quiet };

  // The action must have its view (fields 101 and 102) and parameters; both outlive the view.
  // columns: the terminal's width (Terminal mode).
  ProgressView(Mode mode, std::ostream& err, const QTToDPXAction& action, int columns);
  // Standard error is a terminal (in any mode): control bytes of paths and messages are escaped.
  void setEscapesControlBytes(bool escape) { escape_ = escape; }
  ProgressView(const ProgressView&) = delete;
  ProgressView& operator=(const ProgressView&) = delete;

  // A message for the person, shown above the progress line (quiet: only when forced).
  void showMessage(std::string_view message, bool evenWhenQuiet = false);

  // The one-line result of a movie, as printed after it.
  static std::string ResultText(const std::string& fileCount, const QTToDPXAction::MovieOutcome& outcome);

 private:
  using Clock = std::chrono::steady_clock;

  void onFileCount(const std::string& text);
  void onFileName(const std::string& path);
  void onProgress(double percent);
  void onVisible(bool visible);
  void beginMovie(const std::string& path);
  void endMovie();
  void drawLine(bool force);
  void clearLine();

  Mode mode_;
  bool escape_ = false;
  std::ostream& err_;
  const QTToDPXAction& action_;
  int columns_;
  std::vector<am::Observation> observations_;

  bool visible_ = false;
  bool movieActive_ = false;
  bool lineShown_ = false;
  std::size_t moviesStarted_ = 0;
  std::string fileCount_;
  std::string path_;
  double percent_ = 0.0;
  std::int64_t frames_ = 0;
  std::uint64_t movieBytes_ = 0;
  Clock::time_point movieStart_{};
  std::size_t moviesEnded_ = 0;
  double secondsOfEndedMovies_ = 0.0;
  Clock::time_point lastDraw_{};
};

}  // namespace cli
