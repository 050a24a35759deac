// Standard output checked before mov2dpx exits, as GNU tools do: what a command printed may still
// sit in a buffer, and a full disk or a closed pipe only shows when it is written out.
#pragma once

#include <ostream>

namespace cli {

// Flushes out; when that (or an earlier write) failed, says why on err and returns a failing status
// (141 for a reader that has gone, as a closed pipe would end the process), else `status`.
int FinishStandardOutput(std::ostream& out, std::ostream& err, int status);

}  // namespace cli
