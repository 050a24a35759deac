// What the code under test logs: every message written while a LogCapture lives, in order, taken
// from the log's sink instead of the system log.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/system_log.h"

namespace m2dtest {

class LogCapture {
 public:
  LogCapture() : sink_([this](std::string_view m) { messages.emplace_back(m); }) {}

  bool contains(const std::string& message) const {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }
  // How many messages start with `prefix`.
  std::size_t count(const std::string& prefix) const {
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.compare(0, prefix.size(), prefix) == 0;
    }));
  }

  std::vector<std::string> messages;

 private:
  ns::ScopedLogSink sink_;
};

}  // namespace m2dtest
