#include "cli/standard_input_paths.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/foundation/file_check.h"
#include "platform/quicktime/api/movie_signature.h"

namespace cli {
namespace {

// A line with a control character in it names no file a person typed or find printed.
bool LooksLikeText(const std::string& line) {
  // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control
  // characters.
  return std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

StandardInputPaths::StandardInputPaths(int fd, char separator) : fd_(fd), separator_(separator) {
  if (::pipe2(quit_, O_CLOEXEC) != 0) {
    // Without the pipe no thread starts; the object then acts as an ended list whose one record is
    // the error.
    quit_[0] = quit_[1] = -1;
    ended_ = true;
    start_ = Start::paths;
    records_.push_back({{}, "standard input: " + ns::SystemErrorText(errno)});
    return;
  }
  thread_ = std::thread([this] { read(); });
}

StandardInputPaths::~StandardInputPaths() {
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      quitting_ = true;
    }
    changed_.notify_all();
    const char c = 'q';
    while (::write(quit_[1], &c, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int& fd : quit_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StandardInputPaths::read() {
  char buffer[65536];
  for (;;) {
    {
      // Back-pressure: while enough records wait, the producer waits on its full pipe.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return records_.size() < kMaxWaitingRecords || canceled_ || quitting_; });
      if (quitting_) return;
      if (canceled_) break;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {quit_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (got < 0) {
      records_.push_back({{}, "standard input: " + ns::SystemErrorText(errno)});
      break;
    }
    if (got == 0) break;
    take(buffer, static_cast<std::size_t>(got));
    changed_.notify_all();
    if (start_ == Start::movieBytes || binary_) break;  // nothing more of it will be read as paths
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!start_) decide(true);
  if (start_ == Start::paths && !binary_ && (!current_.empty() || overlong_))
    endRecord();  // a last line without its end
  ended_ = true;
  changed_.notify_all();
}

// Called with the mutex held.
void StandardInputPaths::take(const char* bytes, std::size_t n) {
  if (!start_) {
    head_.append(bytes, std::min(n, qt::kMovieSignatureSize));
    head_.resize(std::min(head_.size(), qt::kMovieSignatureSize));
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == separator_) {
      if (!start_) decide(false);
      if (start_ == Start::movieBytes) return;
      endRecord();
    } else if (current_.size() < PATH_MAX) {
      current_ += bytes[i];
    } else {
      overlong_ = true;
      // NULs in a line longer than any path: binary bytes, not a list of paths.
      if (separator_ == '\n' && current_.find('\0') != std::string::npos) {
        if (!start_) start_ = Start::paths;
        binary_ = true;
        records_.push_back(
            {{}, "standard input: binary data, not paths (NUL bytes without -0); refused and not read further"});
        return;
      }
    }
  }
  if (!start_ && head_.size() >= qt::kMovieSignatureSize) decide(false);
}

// The first bytes decide once there are enough of them, at the end of the input, or (one path a
// line) at the end of a first line that reads as text.
void StandardInputPaths::decide(bool atEnd) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(head_.data());
  // Tested before the text rule, so a movie's first bytes win even where they could pass for a
  // line.
  if (qt::StartsLikeMovie(std::span<const std::uint8_t>(first, head_.size()))) {
    start_ = Start::movieBytes;
  } else if (atEnd || head_.size() >= qt::kMovieSignatureSize ||
             (separator_ == '\n' && !current_.empty() && LooksLikeText(current_))) {
    start_ = Start::paths;
  } else {
    return;
  }
  changed_.notify_all();
}

// Called with the mutex held, at a separator (or the input's end) once the input holds paths.
void StandardInputPaths::endRecord() {
  // Empty lines are counted although none is queued, so the number in a message matches the input.
  ++lineNumber_;
  std::string record = std::move(current_);
  // A moved-from string has no promised content, so it is emptied for the next record.
  current_.clear();
  const bool overlong = overlong_;
  overlong_ = false;
  if (separator_ == '\n' && !record.empty() && record.back() == '\r') record.pop_back();
  const std::string where = separator_ == '\n' ? "standard input, line " + std::to_string(lineNumber_)
                                               : "standard input, path " + std::to_string(lineNumber_);
  if (overlong) {
    records_.push_back({{}, where + ": longer than any path can be; refused"});
  } else if (record.find('\0') != std::string::npos) {
    records_.push_back({{}, where + ": holds a NUL byte; refused (-0 reads NUL-separated paths)"});
  } else if (!record.empty()) {
    records_.push_back({std::move(record), {}});
  }
}

StandardInputPaths::Start StandardInputPaths::waitForStart() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return start_.has_value() || canceled_ || ended_; });
  if (canceled_) return Start::canceled;
  return start_.value_or(Start::paths);
}

std::optional<StandardInputPaths::Record> StandardInputPaths::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return canceled_ || ended_ || (start_ == Start::paths && !records_.empty()); });
  if (canceled_ || start_ != Start::paths || records_.empty()) return std::nullopt;
  Record r = std::move(records_.front());
  records_.pop_front();
  changed_.notify_all();  // the reader may be waiting for room
  return r;
}

std::int32_t StandardInputPaths::waiting() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return start_ == Start::paths ? static_cast<std::int32_t>(records_.size()) : 0;
}

void StandardInputPaths::cancel() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Wakes both waits but not the reader, which the destructor stops.
  canceled_ = true;
  changed_.notify_all();
}

}  // namespace cli
