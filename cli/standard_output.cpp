#include "cli/standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "platform/foundation/file_check.h"

namespace cli {
namespace {

// Whether standard output is a pipe whose reader has gone. A stream that failed earlier keeps no
// errno of its failure; the pipe itself still tells.
bool ReaderGone() {
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

}  // namespace

int FinishStandardOutput(std::ostream& out, std::ostream& err, int status) {
  errno = 0;
  out.flush();
  // The C stream under std::cout holds what was written through it.
  if (out && (&out != &std::cout || std::fflush(stdout) == 0)) return status;
  const int why = errno;
  if (why == EPIPE || ReaderGone()) return kExitClosedPipe;
  err << "mov2dpx: write error on standard output: " << ns::SystemErrorText(why != 0 ? why : EIO) << "\n";
  err.flush();
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace cli
