// The log: plain text messages, no levels or prefixes in the text, exactly as the callers word them.
// Each message also says what it reports (a failure, or a note of the work), chosen where it is
// written, so that a sink can pick out the failures without reading the text. By default messages
// go to the system log (syslog(3), connected at the first message); a host or a test sets another
// sink, which then gets them instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ns {

// A warning: the work went on, but its result is not what the user may expect (a codec no DPX
// header describes, a manifest left partial).
enum class LogKind { note, warning, failure };

using LogSink = std::function<void(std::string_view message, LogKind kind)>;
// A sink that wants the text alone.
using TextLogSink = std::function<void(std::string_view message)>;

void NSLog(std::string_view message, LogKind kind = LogKind::note);

// printf-style formatting for the log texts ("%d", "%s"; the platform's object placeholder "%@" is written "%s").
std::string StringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink; returns the previous one. An empty sink means the system log again; a sink
// that drops messages is one that does nothing.
LogSink SetLogSink(LogSink sink);
LogSink SetLogSink(TextLogSink sink);

// The system log itself, for a sink that sends messages there as well: failures as errors,
// warnings as warnings, notes as notices.
void WriteToSystemLog(std::string_view message, LogKind kind);

// Keeps the sink set by a test or a host for the life of a scope.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink sink) : previous_(SetLogSink(std::move(sink))) {}
  explicit ScopedLogSink(TextLogSink sink) : previous_(SetLogSink(std::move(sink))) {}
  ~ScopedLogSink() { SetLogSink(std::move(previous_)); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink previous_;
};

}  // namespace ns
