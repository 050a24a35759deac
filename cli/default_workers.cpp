/*
 * Counts the processors in the affinity mask, or those online when the mask cannot be read, and
 * limits them by the kind of work.
 */
#include "cli/default_workers.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace cli {

int DefaultWorkers(bool hashing, bool decoding) {
  cpu_set_t set;
  CPU_ZERO(&set);
  long processors = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : ::sysconf(_SC_NPROCESSORS_ONLN);
  if (processors < 1) processors = 1;
  // Decoding outranks hashing: 32 processors give 16 workers with both, 32 with hashing alone, 8
  // with neither.
  const long cap = decoding ? kDecodingWorkersCap : (hashing ? kMaxWorkers : kDefaultWorkersCap);
  return static_cast<int>(std::min(processors, cap));
}

}  // namespace cli
