/*
 * Keeps one progress line up to date by rewriting it in place. begin() resets the counts and the
 * clock of the item in hand, update() stores new counts and passes them on to draw() at a limited
 * pace, and end() adds the item's frames to the batch sum before wiping the line. The item's rate
 * runs from begin(), the batch's from construction.
 */
#include "cli/count_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/foundation/counted.h"

namespace cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

std::string CountProgress::Duration(double seconds) {
  // Rounded to whole seconds before it is split, so 59.6 becomes 60 and prints "1:00", not "0:60";
  // a negative time prints "0:00".
  const auto s = static_cast<long long>(std::llround(seconds < 0 ? 0 : seconds));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

CountProgress::CountProgress(std::ostream& err, bool terminal, int columns)
    : err_(err), terminal_(terminal), columns_(columns > 20 ? columns : 80) {}

CountProgress::~CountProgress() { clear(); }

void CountProgress::begin(const std::string& what, const std::string& path) {
  what_ = what;
  path_ = path;
  done_ = 0;
  total_ = 0;
  itemStart_ = Clock::now();
  lastDraw_ = {};
}

void CountProgress::update(std::int64_t done, std::int64_t total) {
  done_ = done;
  total_ = total;
  const Clock::time_point now = Clock::now();
  // The closing update, with done equal to total, passes even within 100 ms of the last draw, so
  // the full count is shown.
  if (now - lastDraw_ < kRedrawInterval && done < total) return;
  lastDraw_ = now;
  draw();
}

void CountProgress::end() {
  batchDone_ += done_;
  done_ = 0;
  clear();
}

void CountProgress::clear() {
  if (!shown_) return;
  err_ << kClearLine;
  err_.flush();
  shown_ = false;
}

void CountProgress::draw() {
  if (!terminal_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - itemStart_).count();
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
  std::string line = ": " + std::to_string(done_) + "/" + std::to_string(total_) + " " +
                     std::string(ns::NounFor(total_, "frame", "frames"));
  if (rate > 0) {
    char figures[64];
    std::snprintf(figures, sizeof figures, ", %.1f fps", rate);
    line += figures;
    // 50 of 200 frames in 10 seconds give 5.0 fps, and the other 150 give "0:30 left".
    line += ", " + Duration(static_cast<double>(total_ - done_) / rate) + " left";
    if (batchTotal_ > 0) {
      const double batchSeconds = std::chrono::duration<double>(Clock::now() - start_).count();
      const double batchRate = batchSeconds > 0 ? static_cast<double>(batchDone_ + done_) / batchSeconds : 0.0;
      if (batchRate > 0) {
        line += " (batch " + Duration(static_cast<double>(batchTotal_ - batchDone_ - done_) / batchRate) + " left)";
      }
    }
  }
  // A long path is cut from the left: its end names the movie.
  const std::size_t width = static_cast<std::size_t>(columns_ - 1);
  std::string path = path_;
  const std::size_t fixed = what_.size() + 1 + line.size();
  if (fixed + path.size() > width) {
    // With 80 columns the width is 79, one column kept free; 50 fixed characters and a
    // 40-character path leave room for the path's last 26 after the three dots.
    const std::size_t room = width > fixed + 3 ? width - fixed - 3 : 0;
    path = "..." + path.substr(path.size() - std::min(room, path.size()));
  }
  err_ << kClearLine << what_ << ' ' << path << line;
  err_.flush();
  shown_ = true;
}

}  // namespace cli
