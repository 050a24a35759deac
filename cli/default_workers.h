// How many writers a conversion uses when -j does not say: the processors this process may run on
// (its CPU affinity, which a scheduler such as Slurm narrows to a task's share), at most 8, past
// which more writers of one file system gain little.
#pragma once

namespace cli {

inline constexpr int kDefaultWorkersCap = 8;
inline constexpr int kMaxWorkers = 64;  // the most -j accepts

// With `hashing` (a checksum asked for) each writer also hashes every byte it writes, work for the
// processors rather than for the file system: then every processor this process may use, up to
// kMaxWorkers. Not when decoding: each worker then holds a decoder of its own (tens of MB a
// picture at 1080p) whose threads already use the processors.
int DefaultWorkers(bool hashing = false, bool decoding = false);

}  // namespace cli
