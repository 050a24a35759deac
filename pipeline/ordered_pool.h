// A pool of writers that finishes jobs in any order and hands them back in the order they were
// given. One thread (the owner: the one that creates the pool and calls submit and drain) hands
// over jobs in order; each job's work runs on a worker, and its release runs afterwards on the
// owner's thread, job after job in submission order, so that whatever a release tells (a path
// printed, progress, a manifest line) comes in the order of the frames. With one worker no thread is
// made: each job's work and release run inside submit(), one job at a time, exactly as a plain loop.
//
// At most window() jobs with work are given and not yet released: twice the workers, or more when
// the owner asks, a job beyond twice the workers let in only while all the unreleased ones, it
// included, weigh (the bytes each writes or holds, as its submitter says) no more than
// kWindowWeight. So no more than
// window() - 1 finished jobs are ever held back behind a slower one, memory grows with the window,
// never with the number of jobs, and a stop waits for at most that much work. Jobs start in submission
// order, so reads of one file stay in order. No lock is held while a job's work or release runs.
// Hand-offs come in batches, for frames that take less time to write than a thread takes to wake:
// the owner, waiting for room or for the end, is woken once a batch of jobs (half the workers) can
// be released or every job is done, not at each job's end; the window is wide enough that the
// workers still have jobs queued meanwhile. A wide window (kLightJobsWindow) keeps them busy while
// a loaded machine is slow to wake the owner, for small frames.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pipeline {

// What a job's work learns of the worker running it. A worker runs one job at a time, so what it
// owns needs no lock; state a caller keeps per worker is found by index() (a decoder per worker,
// say: a translator keeps workers() of them for its movie, and each job takes its worker's).
class Worker {
 public:
  explicit Worker(int index) : index_(index) {}
  int index() const { return index_; }
  // At least `size` bytes of the worker's own buffer, kept from job to job: a fresh block per frame
  // would cost a mapping of zeroed pages each time, a pass over bytes nobody reads. Its contents
  // are whatever the last job left.
  std::uint8_t* buffer(std::size_t size);

 private:
  int index_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
};

// A wide window, for many small frames; and what the jobs beyond twice the workers may weigh.
inline constexpr std::size_t kLightJobsWindow = 64;
inline constexpr std::uint64_t kWindowWeight = 32u << 20;

class OrderedPool {
 public:
  using Work = std::function<void(Worker&)>;
  using Release = std::function<void()>;

  // workers < 1 counts as 1; a window below twice the workers (0, the default) is twice the workers.
  explicit OrderedPool(int workers, std::size_t window = 0);
  // Waits for the work that has started; jobs not yet started are dropped and nothing more is
  // released (the owner drains first where the releases matter).
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  int workers() const { return workerCount_; }

  // Hands over a job: `work` (may be empty: a job that only keeps its place, such as the end of a
  // movie) runs on a worker, then `release` runs on this thread once every job before it has been
  // released. Waits while the pool is full, releasing finished jobs meanwhile. An exception thrown
  // by a job's work comes out of the submit or drain that would have released it.
  // `weight`: the bytes the job writes or holds (0: none worth counting).
  void submit(Work work, Release release, std::uint64_t weight = 0);
  // Releases every job handed over so far, waiting for their work.
  void drain();

  // The most jobs with work handed over and not yet released.
  std::size_t window() const { return window_; }

 private:
  struct Job {
    Work work;
    Release release;
    bool done = false;
    std::exception_ptr failure;
    std::uint64_t weight = 0;
  };

  void runWorker(Worker& worker);
  // Releases the jobs at the head whose work is done; with `wait`, waits until there is room for a
  // job of weight `roomFor` (none: until no job is left).
  void release(std::optional<std::uint64_t> roomFor, bool wait);
  bool hasRoomFor(std::uint64_t weight) const;  // under the lock
  // Whether the waiting owner has enough to release (under the lock).
  bool batchReady() const;

  const int workerCount_;
  const std::size_t window_;
  std::vector<std::unique_ptr<Worker>> workerState_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable jobReady_;  // a job is waiting for a worker, or the pool is closing
  std::condition_variable jobDone_;   // a job's work ended
  // Every job handed over and not yet released, in submission order. A deque keeps its elements in
  // place as jobs are added at the back and taken from the front, so workers may point at them.
  std::deque<Job> jobs_;
  std::deque<Job*> waiting_;        // jobs with work that no worker has taken, in submission order
  std::size_t unreleasedWork_ = 0;  // jobs with work in jobs_
  std::size_t doneWork_ = 0;        // of those, the ones whose work has ended
  std::uint64_t unreleasedWeight_ = 0;
  const std::size_t batch_;    // finished jobs worth waking the owner for
  bool ownerWaiting_ = false;  // the owner sleeps on jobDone_
  bool closing_ = false;
  bool releasing_ = false;  // a release is running: it must not hand over or drain jobs itself
};

}  // namespace pipeline
