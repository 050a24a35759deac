// What /proc tells of a child process while it runs: which system call its threads are blocked
// in, which files it has open, which signals it catches and which wait to be delivered. Tests of signals and kills wait for
// one of these states instead of sleeping, so that they hold on a loaded machine as on an idle one.
#pragma once

#include <sys/types.h>

#include <string>

namespace m2dtest {

// Whether a thread of `pid` is blocked in write(fd, ...): on a pipe that nobody reads, it waits for
// room (the kernel shows the call of a thread only while that thread is off the processor).
bool BlockedInWrite(pid_t pid, int fd);

// Whether `pid` has a file open in `folder` (an unnamed one there too): one it is writing.
bool HasFileOpenIn(pid_t pid, const std::string& folder);

// Whether `pid` has a handler of its own for `sig` (its SigCgt).
bool CatchesSignal(pid_t pid, int sig);

// Whether `sig` has been sent to `pid` and not yet delivered to any of its threads.
bool SignalPending(pid_t pid, int sig);

// Whether a thread of `pid` sleeps in the kernel function whose name contains `function` (its
// wchan), such as "fifo_open" for an open of a FIFO that waits for the other end.
bool SleepsIn(pid_t pid, const char* function);

}  // namespace m2dtest
