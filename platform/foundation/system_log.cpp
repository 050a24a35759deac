#include "platform/foundation/system_log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace ns {
namespace {
// The log is process-wide on the platform too; the mutex keeps lines whole across threads. The
// system log has its own, so that a sink may write there as well.
std::mutex g_mutex;
std::once_flag g_systemLogOpened;
// Made at its first use, so that a sink set while other files' statics are made is kept.
LogSink& currentSink() {
  static LogSink current;
  return current;
}
}  // namespace

void NSLog(std::string_view message, LogKind kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (const LogSink& s = currentSink()) {
    s(message, kind);
  } else {
    WriteToSystemLog(message, kind);
  }
}

void WriteToSystemLog(std::string_view message, LogKind kind) {
  std::call_once(g_systemLogOpened, [] { openlog("mov2dpx", LOG_PID, LOG_USER); });
  const int priority = kind == LogKind::failure ? LOG_ERR : kind == LogKind::warning ? LOG_WARNING : LOG_NOTICE;
  syslog(LOG_USER | priority, "%.*s", static_cast<int>(message.size()), message.data());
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
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

LogSink SetLogSink(TextLogSink sink) {
  if (!sink) return SetLogSink(LogSink());
  return SetLogSink(LogSink([text = std::move(sink)](std::string_view message, LogKind) { text(message); }));
}

}  // namespace ns
