#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "platform/foundation/file_check.h"

namespace cli {

int FinishStandardOutput(std::ostream& out, std::ostream& err, int status) {
  errno = 0;
  out.flush();
  // The C stream under std::cout holds what was written through it.
  if (out && (&out != &std::cout || std::fflush(stdout) == 0)) return status;
  const int why = errno;
  if (why == EPIPE) return kExitClosedPipe;
  err << "mov2dpx: write error on standard output: " << ns::SystemErrorText(why != 0 ? why : EIO) << "\n";
  err.flush();
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace cli
