#include "platform/foundation/system_log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace ns {
namespace {
// The log is process-wide on the platform too; the mutex keeps lines whole across threads.
std::mutex g_mutex;
LogSink g_sink;
bool g_syslog = false;
}  // namespace

void NSLog(std::string_view message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_syslog) syslog(LOG_USER | LOG_NOTICE, "%.*s", static_cast<int>(message.size()), message.data());
  if (g_sink) g_sink(message);
}

std::string StringWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LogSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

void SetSyslogEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (enabled && !g_syslog) openlog("mov2dpx", LOG_PID, LOG_USER);
  g_syslog = enabled;
}

}  // namespace ns
