// How many writers a conversion uses when -j does not say: the processors this process may run on
// (its CPU affinity, which a scheduler such as Slurm narrows to a task's share), at most 8, past
// which more writers of one file system gain little.
#pragma once

namespace cli {

inline constexpr int kDefaultWorkersCap = 8;
inline constexpr int kMaxWorkers = 64;  // the most -j accepts

int DefaultWorkers();

}  // namespace cli
