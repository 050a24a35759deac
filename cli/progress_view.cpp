/*
 * Turns the conversion's view and parameter changes into a progress line and a result line for
 * each movie. The constructor subscribes to the file count, the file name and the progress values.
 * A name that arrives while progress is visible begins a movie, progress values advance it, and a
 * new count, another name or hiding the progress ends it. Only Terminal mode draws the line that
 * is redrawn in place; Quiet mode tells just of movies that went wrong and of messages that are
 * forced through.
 */
#include "cli/progress_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/terminal_text.h"
#include "platform/foundation/counted.h"
#include "platform/foundation/system_log.h"

namespace cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 20;
// Back to the first column, then the ANSI sequence that erases to the end of the line.
constexpr const char* kClearLine = "\r\033[K";

// Rounds before splitting, so 59.6 seconds become "1:00" and not "0:60"; 3725 seconds give
// "1:02:05".
std::string formatDuration(double seconds) {
  const auto s = static_cast<long long>(std::llround(seconds));
  if (s >= 3600) return ns::StringWithFormat("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return ns::StringWithFormat("%lld:%02lld", s / 60, s % 60);
}

}  // namespace

// A width of 20 columns or less is replaced by 80. The callbacks capture this, so the object must
// stay where it is while they are subscribed.
ProgressView::ProgressView(Mode mode, std::ostream& err, const QTToDPXAction& action, int columns)
    : mode_(mode), err_(err), action_(action), columns_(columns > 20 ? columns : 80) {
  // Quiet still follows the movies, to tell of those that failed.
  if (am::NSView* view = action.view()) {
    if (am::NSTextField* count = view->viewWithTag(QTToDPXAction::kFileCountTag)) {
      observations_.push_back(count->addObserver([this](const std::string& s) { onFileCount(s); }));
    }
    if (am::NSTextField* name = view->viewWithTag(QTToDPXAction::kFileNameTag)) {
      observations_.push_back(name->addObserver([this](const std::string& s) { onFileName(s); }));
    }
  }
  if (am::ParameterDictionary* params = action.parameters()) {
    observations_.push_back(params->addObserver([this](const std::string& key, const am::Value& value) {
      if (key == QTToDPXAction::kCurrFileProgressKey) {
        onProgress(value.doubleValue());
      } else if (key == QTToDPXAction::kProgressVisibleKey) {
        onVisible(value.boolValue());
      }
    }));
  }
}

void ProgressView::showMessage(std::string_view message, bool evenWhenQuiet) {
  if (mode_ == Mode::Quiet && !evenWhenQuiet) return;
  std::string text = escape_ ? TerminalSafe(message, true) : std::string(message);
  if (text.empty() || text.back() != '\n') text += '\n';
  if (mode_ == Mode::Terminal) {
    clearLine();
    err_ << text;
    // The message has taken the place of the progress line, so that line is drawn again below it
    // at once.
    if (movieActive_) drawLine(true);
  } else {
    err_ << text;
  }
  err_.flush();
}

// The order of the cases matters: a movie that did not open is told before its counts are looked
// at, and a dry run returns before the written files are counted. filesWritten includes filesKept,
// so 48 files with 30 kept read "48 of 48 frames: 18 written, 30 kept".
std::string ProgressView::ResultText(const std::string& fileCount, const QTToDPXAction::MovieOutcome& o) {
  std::string head = (fileCount.empty() ? "" : fileCount + ": ") + o.path + ": ";
  if (!o.opened || !o.hasVideo) {
    return head + "failed: " + (o.reason.empty() ? "not a movie that can be opened" : o.reason);
  }
  // With a nonzero status this case is passed over, so that the recorded reason is told instead.
  if (o.totalFrames <= 0 && o.status == 0) return head + "failed: the movie has no video frames";
  const std::int64_t asked = o.framesAsked;
  // "N of M frames": the noun agrees with M.
  auto of = [asked](std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " of " + ns::Counted(asked, one, many);
  };
  if (o.status != 0) {
    if (o.filesWritten == 0) return head + "failed: " + o.reason;
    return head + "failed after " + of(o.filesWritten, "frame", "frames") + " written: " + o.reason;
  }
  // A range that reaches past the movie's end asked for frames it does not have.
  const std::int64_t past = asked - o.framesPlanned;
  // For a movie of 100 frames, a request for 20 frames from frame 90 plans 10, and the text says
  // that 10 of them are past the end.
  const std::string missing = o.framesPlanned < o.framesAsked
                                  ? " (" + std::to_string(past) + " of the frames asked for " +
                                        (past == 1 ? "is" : "are") + " past the movie's end of " +
                                        ns::Counted(o.totalFrames, "frame", "frames") + ")"
                                  : "";
  if (o.dryRun) return head + of(o.framesPlanned, "file", "files") + " would be written" + missing;
  // A resumed run counts the files it kept beside those it wrote.
  std::string text = o.filesKept > 0 ? head + of(o.filesWritten, "frame", "frames") + ": " +
                                           std::to_string(o.filesWritten - o.filesKept) + " written, " +
                                           std::to_string(o.filesKept) + " kept"
                                     : head + of(o.filesWritten, "frame", "frames") + " written";
  if (o.filesWritten < o.framesAsked) text += o.canceled ? ", canceled" : ", incomplete";
  return text + missing;
}

void ProgressView::onFileCount(const std::string& text) {
  // Must come before the new count is stored, as the result line of the ended movie still shows
  // the old one.
  endMovie();
  fileCount_ = text;
}

void ProgressView::onFileName(const std::string& path) {
  // "(done)" comes after the progress is hidden; while it is shown every name is a movie's path.
  if (visible_) beginMovie(path);
}

void ProgressView::onProgress(double percent) {
  if (!movieActive_) return;
  percent_ = percent;
  // Each progress value counts as one frame; the frame rate shown rests on this.
  ++frames_;
  drawLine(percent >= 100.0);
}

void ProgressView::onVisible(bool visible) {
  if (!visible) endMovie();
  visible_ = visible;
}

void ProgressView::beginMovie(const std::string& path) {
  endMovie();
  movieActive_ = true;
  ++moviesStarted_;
  path_ = path;
  percent_ = 0.0;
  frames_ = 0;
  struct stat st {};
  // Zero when the path is no regular file or cannot be read by stat, which leaves out the MB/s
  // figure.
  movieBytes_ = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  movieStart_ = Clock::now();
  drawLine(true);
}

void ProgressView::endMovie() {
  // Several events can end the same movie; this check lets only the first of them print and count
  // it.
  if (!movieActive_) return;
  movieActive_ = false;
  ++moviesEnded_;
  secondsOfEndedMovies_ += std::chrono::duration<double>(Clock::now() - movieStart_).count();
  const auto& outcomes = action_.movieOutcomes();
  std::string line;
  // The last outcome belongs to this movie only when the action has ended as many movies as were
  // started here. Otherwise it could be the previous movie's, and just the path is printed.
  const bool told = static_cast<std::uint64_t>(action_.moviesEnded()) == moviesStarted_ && !outcomes.empty();
  if (told) {
    line = ResultText(fileCount_, outcomes.back());
  } else {
    line = (fileCount_.empty() ? "" : fileCount_ + ": ") + path_;
  }
  if (mode_ == Mode::Quiet) {
    // Only what went wrong, as an error line; a run that was stopped on purpose is no such thing.
    if (!told) return;
    const QTToDPXAction::MovieOutcome& o = outcomes.back();
    if (o.complete() || (o.canceled && o.status == 0)) return;
    line = "mov2dpx: " + ResultText("", o);
  }
  if (mode_ == Mode::Terminal) clearLine();
  err_ << (escape_ ? TerminalSafe(line) : line) << '\n';
  err_.flush();
}

void ProgressView::clearLine() {
  if (lineShown_) err_ << kClearLine;
  lineShown_ = false;
}

void ProgressView::drawLine(bool force) {
  if (mode_ != Mode::Terminal) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;

  const double elapsed = std::chrono::duration<double>(now - movieStart_).count();
  const double p = std::clamp(percent_, 0.0, 100.0);
  // At 45 percent this gives 9 of 20 marks. The clamp above keeps the count of dashes from going
  // below zero, which would become a huge size.
  const int filled = static_cast<int>(p * kBarWidth / 100.0);
  std::string line = fileCount_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] " +
                     ns::StringWithFormat("%5.1f%%", percent_);
  if (elapsed > 0.0 && frames_ > 0) {
    line += ns::StringWithFormat("  %.1f fps", static_cast<double>(frames_) / elapsed);
    if (movieBytes_ > 0) {
      line += ns::StringWithFormat("  %.1f MB/s", static_cast<double>(movieBytes_) * p / 100.0 / elapsed / 1e6);
    }
    if (p > 0.0) {
      // Assumes a steady pace: 30 seconds spent on 25 percent leave 30 * 75 / 25 = 90 seconds.
      const double movieLeft = elapsed * (100.0 - p) / p;
      line += "  " + formatDuration(movieLeft) + " left";
      // Several movies: the rest of this one, and the movies still to come at the time the ended
      // ones took on average (this one's projected time while none has ended).
      int index = 0, total = 0;
      if (std::sscanf(fileCount_.c_str(), "File %d of %d", &index, &total) == 2 && total > 1 && index <= total) {
        // In "File 2 of 5" with 90 seconds left and ended movies averaging 60, the batch needs 90
        // + 60 * 3 = 270 seconds, shown as "4:30".
        const double perMovie =
            moviesEnded_ > 0 ? secondsOfEndedMovies_ / static_cast<double>(moviesEnded_) : elapsed + movieLeft;
        line += ", batch " + formatDuration(movieLeft + perMovie * (total - index));
      }
    }
  }
  // The path goes last and gives way first, so that the line never wraps (a wrapped line cannot be
  // redrawn in place).
  const std::size_t room = static_cast<std::size_t>(columns_ - 1);
  // Escaped before it is measured, since escaping can lengthen it.
  std::string path = TerminalSafe(path_);
  if (line.size() + 2 < room) {
    const std::size_t left = room - line.size() - 2;
    // The end of the path is kept, as it holds the file's name: with 13 places left, "..." is
    // followed by the last 10 characters. With 3 or fewer the path is dropped.
    if (path.size() > left) path = left > 3 ? "..." + path.substr(path.size() - (left - 3)) : "";
    if (!path.empty()) line += "  " + path;
  }
  // On a narrow terminal the figures alone can be too long, so they are cut as well.
  if (line.size() > room) line.resize(room);
  err_ << kClearLine << line;
  err_.flush();
  lineShown_ = true;
}

}  // namespace cli
