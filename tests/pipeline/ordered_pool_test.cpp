// The pool of writers: whatever order the workers finish in, releases come in submission order on
// the owner's thread, no more than window() - 1 finished jobs wait behind an unfinished one, a job
// without work keeps its place, and a failing job's exception reaches the owner. With one worker it
// is a plain loop on the owner's thread. Orders are forced with latches, never with timing.
#include "pipeline/ordered_pool.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using pipeline::OrderedPool;
using pipeline::Worker;

TEST(OrderedPool, ReleasesInSubmissionOrderWhateverOrderTheWorkFinishesIn) {
  for (const auto& [workers, window] : {std::pair{2, 0}, {4, 0}, {8, 0}, {4, 64}, {4, 3}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers, window " + std::to_string(window));
    OrderedPool pool(workers, static_cast<std::size_t>(window));
    // Job 0 cannot finish before the other jobs running beside it have.
    std::latch othersDone(workers - 1);
    const int jobs = 40;
    std::vector<int> released;
    std::atomic<int> finished{0};
    int mostHeldBack = 0;
    const std::thread::id owner = std::this_thread::get_id();
    std::set<std::thread::id> workThreads;
    std::mutex workThreadsMutex;
    for (int i = 0; i < jobs; ++i) {
      pool.submit(
          [&, i](Worker&) {
            {
              const std::lock_guard<std::mutex> lock(workThreadsMutex);
              workThreads.insert(std::this_thread::get_id());
            }
            if (i == 0) othersDone.wait();
            if (i > 0 && i < workers) othersDone.count_down();
            ++finished;
          },
          [&, i] {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            // Finished and waiting behind this one: never more than the window allows.
            mostHeldBack = std::max(mostHeldBack, finished.load() - static_cast<int>(released.size()) - 1);
            released.push_back(i);
          });
    }
    pool.drain();
    std::vector<int> expected(jobs);
    for (int i = 0; i < jobs; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(released, expected);
    EXPECT_EQ(pool.window(),
              std::max<std::size_t>(static_cast<std::size_t>(window), 2u * static_cast<unsigned>(workers)));
    EXPECT_LE(mostHeldBack, static_cast<int>(pool.window()) - 1);
    EXPECT_GE(mostHeldBack, workers - 1) << "the jobs after the slow one were not written meanwhile";
    EXPECT_EQ(workThreads.count(owner), 0u) << "work ran on the owner's thread";
  }
}

// A wide window lets in jobs past twice the workers only while they weigh little: the slow first job
// waits until every job the window should admit beside it has finished (a window that admitted
// fewer would leave it waiting: the wait gives up after a minute and the test fails).
TEST(OrderedPool, AWideWindowAdmitsLightJobsAndKeepsHeavyOnesToTwiceTheWorkers) {
  const int workers = 4;
  // Light: the whole window; a sixteenth of the weight allowed: sixteen; a quarter: twice the
  // workers, which are always let in.
  for (const auto& [weight, admitted] : {std::pair<std::uint64_t, int>{0, 64},
                                         {pipeline::kWindowWeight / 16, 16},
                                         {pipeline::kWindowWeight / 4, 2 * workers}}) {
    SCOPED_TRACE("weight " + std::to_string(weight));
    OrderedPool pool(workers, pipeline::kLightJobsWindow);
    ASSERT_EQ(pool.window(), pipeline::kLightJobsWindow);
    std::mutex m;
    std::condition_variable changed;
    int finished = 0;
    bool gaveUp = false;
    int mostHeldBack = 0;
    int released = 0;
    const int jobs = 100;
    for (int i = 0; i < jobs; ++i) {
      pool.submit(
          [&, i](Worker&) {
            std::unique_lock<std::mutex> lock(m);
            if (i == 0) {
              gaveUp = !changed.wait_for(lock, std::chrono::minutes(1), [&] { return finished >= admitted - 1; });
            }
            ++finished;
            changed.notify_all();
          },
          [&] {
            const std::lock_guard<std::mutex> lock(m);
            mostHeldBack = std::max(mostHeldBack, finished - released - 1);
            ++released;
          },
          weight);
    }
    pool.drain();
    EXPECT_FALSE(gaveUp) << "fewer jobs than " << admitted << " were let in beside a slow one";
    EXPECT_EQ(released, jobs);
    // Every job admitted beside the slow one was finished and held back behind it.
    EXPECT_EQ(mostHeldBack, admitted - 1);
  }
}

TEST(OrderedPool, WaitingJobsStartInSubmissionOrder) {
  // Both workers are held in jobs 0 and 1 while jobs 2 to 5 queue behind them; then one worker
  // alone is let go, so it takes the waiting jobs one after another and their start order is the
  // order the pool hands them out in.
  OrderedPool pool(2, 8);
  std::latch bothRunning(2);
  std::latch holdFirst(1);
  std::latch holdSecond(1);
  std::mutex m;
  std::vector<int> started;
  pool.submit(
      [&](Worker&) {
        bothRunning.count_down();
        holdFirst.wait();
      },
      {});
  pool.submit(
      [&](Worker&) {
        bothRunning.count_down();
        holdSecond.wait();
      },
      {});
  bothRunning.wait();
  for (int i = 2; i < 6; ++i)
    pool.submit(
        [&, i](Worker&) {
          const std::lock_guard<std::mutex> lock(m);
          started.push_back(i);
        },
        {});
  holdFirst.count_down();
  // The free worker runs the four waiting jobs while the other stays held.
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(m);
      if (started.size() == 4) break;
    }
    std::this_thread::yield();
  }
  holdSecond.count_down();
  pool.drain();
  EXPECT_EQ(started, (std::vector<int>{2, 3, 4, 5}));
}

TEST(OrderedPool, OneWorkerIsAPlainLoopOnTheOwnersThread) {
  OrderedPool pool(1);
  const std::thread::id owner = std::this_thread::get_id();
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    pool.submit(
        [&, i](Worker& w) {
          EXPECT_EQ(std::this_thread::get_id(), owner);
          EXPECT_EQ(w.index(), 0);
          events.push_back("work " + std::to_string(i));
        },
        [&, i] { events.push_back("release " + std::to_string(i)); });
    // Told before submit returns.
    EXPECT_EQ(events.back(), "release " + std::to_string(i));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"work 0", "release 0", "work 1", "release 1", "work 2", "release 2"}));
  EXPECT_EQ(OrderedPool(0).workers(), 1);
}

TEST(OrderedPool, AJobWithoutWorkKeepsItsPlace) {
  OrderedPool pool(3);
  std::latch go(1);
  std::vector<std::string> released;
  pool.submit([&](Worker&) { go.wait(); }, [&] { released.push_back("frame 0"); });
  pool.submit({}, [&] { released.push_back("end of movie"); });
  // Nothing can pass the unfinished frame.
  EXPECT_TRUE(released.empty());
  go.count_down();
  pool.submit([](Worker&) {}, [&] { released.push_back("frame 1"); });
  pool.drain();
  EXPECT_EQ(released, (std::vector<std::string>{"frame 0", "end of movie", "frame 1"}));
  // With nothing unfinished before it, such a job is told at once.
  pool.submit({}, [&] { released.push_back("next movie"); });
  EXPECT_EQ(released.back(), "next movie");
}

TEST(OrderedPool, ConcurrentJobsRunOnDifferentWorkersEachWithItsOwnBuffer) {
  const int workers = 4;
  OrderedPool pool(workers);
  // All four are running at once: each waits until every one has started.
  std::latch allStarted(workers);
  std::mutex m;
  std::set<int> indices;
  std::set<std::uint8_t*> buffers;
  for (int i = 0; i < workers; ++i) {
    pool.submit(
        [&](Worker& w) {
          std::uint8_t* b = w.buffer(1000);
          // Kept from job to job, and grown only when asked for more.
          EXPECT_EQ(w.buffer(10), b);
          allStarted.arrive_and_wait();
          const std::lock_guard<std::mutex> lock(m);
          indices.insert(w.index());
          buffers.insert(b);
        },
        {});
  }
  pool.drain();
  EXPECT_EQ(indices, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(buffers.size(), 4u);
}

TEST(OrderedPool, AFailingJobsExceptionComesOutWhereItWouldHaveBeenReleased) {
  OrderedPool pool(2);
  std::vector<int> released;
  pool.submit([](Worker&) {}, [&] { released.push_back(0); });
  pool.submit([](Worker&) { throw std::runtime_error("disk on fire"); }, [&] { released.push_back(1); });
  pool.submit([](Worker&) {}, [&] { released.push_back(2); });
  EXPECT_THROW(pool.drain(), std::runtime_error);
  pool.drain();
  EXPECT_EQ(released, (std::vector<int>{0, 2}));

  // A release may not hand over jobs: its place in the order would be lost.
  bool refused = false;
  pool.submit({}, [&] {
    try {
      pool.submit({}, {});
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  EXPECT_TRUE(refused);
}

// Whether the thread `tid` of this process sleeps (state S in /proc): a thread that has gone
// straight into a blocking wait.
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

TEST(OrderedPool, APoolDestroyedWhileJobsWaitNeverRunsThem) {
  // Both workers are held in their jobs, a third job waits for one of them, and the pool is
  // destroyed: the held jobs finish, the waiting one never starts.
  auto pool = std::make_unique<OrderedPool>(2);
  std::latch bothRunning(2);
  std::latch hold(1);
  std::atomic<bool> waitingJobRan{false};
  for (int i = 0; i < 2; ++i)
    pool->submit(
        [&](Worker&) {
          bothRunning.count_down();
          hold.wait();
        },
        {});
  bothRunning.wait();
  pool->submit([&](Worker&) { waitingJobRan = true; }, {});

  // The held jobs are let go only once the owner is inside the destructor, waiting for them.
  const auto owner = static_cast<pid_t>(::syscall(SYS_gettid));
  std::atomic<bool> destroying{false};
  std::thread letGo([&] {
    while (!destroying) std::this_thread::yield();
    while (!Sleeping(owner)) std::this_thread::yield();
    hold.count_down();
  });
  destroying = true;
  pool.reset();
  letGo.join();
  EXPECT_FALSE(waitingJobRan) << "a job that had not started ran after the pool was destroyed";
}

}  // namespace
