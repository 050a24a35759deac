// Linked into every test program: the log goes nowhere unless a test captures it. The library's own
// default, the system log, would get every line of every conversion the tests make.
#include <string_view>

#include "platform/foundation/system_log.h"

namespace {

const ns::ScopedLogSink kQuietTests([](std::string_view) {});

}  // namespace
