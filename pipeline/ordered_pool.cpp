/*
 * Jobs flow through two queues guarded by one mutex: jobs_ owns them in submission order, and
 * waiting_ points at those no worker has taken. A worker takes a pointer, runs the work unlocked,
 * then marks the job done under the lock. The owner's thread, inside submit() or drain(), pops
 * done jobs off the head of jobs_ and runs their releases. With one worker both queues stay empty.
 */
#include "pipeline/ordered_pool.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pipeline {
namespace {

// Marks a release as running for its duration, also when it throws.
class ReleasingScope {
 public:
  explicit ReleasingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~ReleasingScope() { flag_ = false; }
  ReleasingScope(const ReleasingScope&) = delete;
  ReleasingScope& operator=(const ReleasingScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// Growing replaces the block without copying, so pointers from earlier calls dangle. With a
// capacity of 1000, asking for 1100 allocates 1250.
std::uint8_t* Worker::buffer(std::size_t size) {
  if (size > capacity_) {
    // Grown by a quarter at least, so that frames of slowly rising sizes do not reallocate each time.
    const std::size_t grown = std::max(size, capacity_ + capacity_ / 4);
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    capacity_ = grown;
  }
  return buffer_.get();
}

// Six workers and a window of 0 give a window of 12 and a batch of 3.
OrderedPool::OrderedPool(int workers, std::size_t window)
    : workerCount_(workers < 1 ? 1 : workers),
      window_(std::max(window, 2 * static_cast<std::size_t>(workerCount_))),
      batch_(std::max<std::size_t>(1, static_cast<std::size_t>(workerCount_) / 2)) {
  for (int i = 0; i < workerCount_; ++i) workerState_.push_back(std::make_unique<Worker>(i));
  if (workerCount_ == 1) return;
  threads_.reserve(workerState_.size());
  try {
    for (const std::unique_ptr<Worker>& w : workerState_) {
      threads_.emplace_back([this, worker = w.get()] { runWorker(*worker); });
    }
  } catch (...) {
    {
      // Threads already started must be joined before the exception leaves, since destroying a
      // joinable std::thread terminates the process.
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    jobReady_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

OrderedPool::~OrderedPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    waiting_.clear();
  }
  jobReady_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OrderedPool::runWorker(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Job* job = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
      job->work(worker);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // The pointer still holds: release() pops only done jobs, and this one is not done until the
    // next line.
    job->failure = failure;
    job->done = true;
    ++doneWork_;
    if (ownerWaiting_ && batchReady()) jobDone_.notify_one();
  }
}

bool OrderedPool::batchReady() const {
  // The head is what holds the releases back; once it is done, a batch (or all there is) is worth
  // a wake-up.
  return !jobs_.empty() && jobs_.front().done && (doneWork_ >= batch_ || doneWork_ == unreleasedWork_);
}

void OrderedPool::submit(Work work, Release release, std::uint64_t weight) {
  if (releasing_) throw std::logic_error("OrderedPool: a job was handed over from inside a release");
  if (workerCount_ == 1) {
    if (work) work(*workerState_.front());
    if (release) {
      const ReleasingScope scope(releasing_);
      release();
    }
    return;
  }
  const bool hasWork = static_cast<bool>(work);
  // Room is made before the job is queued; if an earlier job's failure is rethrown here, this job
  // is never queued.
  if (hasWork) this->release(weight, true);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(Job{std::move(work), std::move(release), !hasWork, nullptr, hasWork ? weight : 0});
    if (hasWork) {
      waiting_.push_back(&jobs_.back());
      ++unreleasedWork_;
      unreleasedWeight_ += weight;
    }
  }
  if (hasWork) jobReady_.notify_one();
  // A job without work at the head is released at once.
  this->release(0, false);
}

void OrderedPool::drain() {
  if (releasing_) throw std::logic_error("OrderedPool: drained from inside a release");
  if (workerCount_ > 1) release(std::nullopt, true);
}

bool OrderedPool::hasRoomFor(std::uint64_t weight) const {
  // With 4 workers, a job is let in whatever its weight while fewer than 8 are unreleased.
  if (unreleasedWork_ < 2 * static_cast<std::size_t>(workerCount_)) return true;
  return unreleasedWork_ < window_ && unreleasedWeight_ + weight <= kWindowWeight;
}

void OrderedPool::release(std::optional<std::uint64_t> roomFor, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!jobs_.empty() && jobs_.front().done) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      if (job.work) {
        --unreleasedWork_;
        --doneWork_;
        unreleasedWeight_ -= job.weight;
      }
      lock.unlock();
      // Frees what the work captured before the release runs, and outside the lock.
      job.work = nullptr;
      // The failed job is already popped and uncounted, so its release is skipped and a later call
      // carries on with the next job.
      if (job.failure) std::rethrow_exception(job.failure);
      if (job.release) {
        const ReleasingScope scope(releasing_);
        job.release();
      }
      lock.lock();
    }
    if (!wait) return;
    if (roomFor ? hasRoomFor(*roomFor) : jobs_.empty()) return;
    ownerWaiting_ = true;
    // The head is unfinished here. If fewer jobs than a batch remain, the wait ends once all their
    // work is done.
    jobDone_.wait(lock, [this] { return batchReady(); });
    ownerWaiting_ = false;
  }
}

}  // namespace pipeline
