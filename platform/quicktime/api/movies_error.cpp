#include "platform/quicktime/api/movies_error.h"

#include "platform/quicktime/api/movies.h"

namespace qt {
namespace {
// The platform keeps this status per thread: a call on one thread never clobbers another's.
thread_local OSErr t_lastError = noErr;
thread_local std::string t_lastText;
}  // namespace

OSErr GetMoviesError() { return t_lastError; }
const std::string& GetMoviesErrorText() { return t_lastText; }

namespace detail {

OSErr SetMoviesError(OSErr err, std::string text) {
  t_lastError = err;
  t_lastText = err == noErr ? std::string() : std::move(text);
  return err;
}

OSErr SetMoviesError(const engine::Status& status) {
  if (status.ok()) return SetMoviesError(noErr);
  return SetMoviesError(status.osErr(), status.message());
}

}  // namespace detail
}  // namespace qt
