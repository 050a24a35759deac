// How many writers a conversion takes when -j does not say: the processors the calling thread may
// run on (its affinity, as a scheduler narrows it), at most 8, or all of them (up to the most -j
// takes) when each writer also hashes what it writes, or up to 16 when each decodes.
#include "cli/default_workers.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>

namespace {

// Narrows the calling thread's affinity for the test's duration.
class Affinity {
 public:
  Affinity() { had_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0; }
  ~Affinity() {
    if (had_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }
  Affinity(const Affinity&) = delete;
  Affinity& operator=(const Affinity&) = delete;

  int count() const { return CPU_COUNT(&saved_); }
  // The first n processors of those the thread had.
  bool narrowTo(int n) const {
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &set);
        ++taken;
      }
    }
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
  }

 private:
  cpu_set_t saved_{};
  bool had_ = false;
};

TEST(DefaultWorkers, TheProcessorsAllowedAtMostEightOrAllOfThemWhenHashingOrSixteenWhenDecoding) {
  const Affinity affinity;
  const int all = affinity.count();
  ASSERT_GE(all, 1);
  EXPECT_EQ(cli::DefaultWorkers(), std::min(all, cli::kDefaultWorkersCap));
  EXPECT_EQ(cli::DefaultWorkers(true), std::min(all, cli::kMaxWorkers));
  // Decoding workers each hold a decoder: at most sixteen, hashed or not.
  EXPECT_EQ(cli::DefaultWorkers(true, true), std::min(all, cli::kDecodingWorkersCap));
  EXPECT_EQ(cli::DefaultWorkers(false, true), std::min(all, cli::kDecodingWorkersCap));
  for (const int n : {1, 2, all}) {
    if (n > all) continue;
    SCOPED_TRACE(n);
    ASSERT_TRUE(affinity.narrowTo(n));
    EXPECT_EQ(cli::DefaultWorkers(false), std::min(n, cli::kDefaultWorkersCap));
    EXPECT_EQ(cli::DefaultWorkers(true), n);
    EXPECT_EQ(cli::DefaultWorkers(true, true), std::min(n, cli::kDecodingWorkersCap));
    EXPECT_EQ(cli::DefaultWorkers(false, true), std::min(n, cli::kDecodingWorkersCap));
  }
}

}  // namespace
