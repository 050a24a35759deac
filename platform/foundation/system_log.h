// The system log: plain text messages, no levels or prefixes, exactly as the callers word them.
// Messages go to syslog(3) (when enabled) and to a sink that a host or a test sets.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ns {

using LogSink = std::function<void(std::string_view message)>;

void NSLog(std::string_view message);

// printf-style formatting for the log texts ("%d", "%s"; the platform's object placeholder "%@" is written "%s").
std::string StringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink; returns the previous one. An empty sink drops messages (syslog still gets them).
LogSink SetLogSink(LogSink sink);
void SetSyslogEnabled(bool enabled);

// Keeps the sink set by a test or a host for the life of a scope.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink sink) : previous_(SetLogSink(std::move(sink))) {}
  ~ScopedLogSink() { SetLogSink(std::move(previous_)); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink previous_;
};

}  // namespace ns
