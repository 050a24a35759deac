/*
 * Keeps one process-wide assertion handler behind a mutex and passes a reported failure to it, or
 * to the system log when none is set.
 */
#include "platform/foundation/assertion_handler.h"

#include <mutex>

#include "platform/foundation/system_log.h"

namespace ns {
namespace {
std::mutex g_mutex;
AssertionHandler g_handler;
}  // namespace

void HandleFailureInMethod(const std::string& method, const std::string& object, const std::string& file,
                           int line, const std::string& description) {
  AssertionFailure failure{method, object, file, line, description};
  AssertionHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy is called after the lock is released, so a handler may itself call
    // SetAssertionHandler without deadlock.
    handler = g_handler;
  }
  if (handler) {
    handler(failure);
    return;
  }
  NSLog(StringWithFormat("*** Assertion failure in -[%s %s], %s:%d\n%s\n", object.c_str(), method.c_str(), file.c_str(),
                         line, description.c_str()),
        LogKind::failure);
}

// Setting an empty handler brings back the log output.
AssertionHandler SetAssertionHandler(AssertionHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AssertionHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace ns
