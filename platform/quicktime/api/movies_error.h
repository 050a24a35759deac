// The per-thread status of the last movie services call, as GetMoviesError() reports it. Every
// C-style call sets it on every path: noErr (and an empty text) on success.
#pragma once

#include <string>

#include "platform/quicktime/core/error.h"
#include "platform/quicktime/core/types.h"

namespace qt::detail {

// Returns err, so a call can end with `return SetMoviesError(...)`.
OSErr SetMoviesError(OSErr err, std::string text = {});
// The engine status as the call's result: its platform status and message (noErr when ok).
OSErr SetMoviesError(const engine::Status& status);
inline OSErr ClearMoviesError() { return SetMoviesError(noErr); }

}  // namespace qt::detail
