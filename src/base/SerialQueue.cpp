/*
 * The worker thread started by the constructor loops in Run: it swaps the whole queue out under
 * the mutex and runs it unlocked. posted_ and done_ count tasks so that Flush can wait on a
 * snapshot of posted_. The destructor sets closing_, and Run drains what is left before returning.
 */
#include "base/SerialQueue.h"

#include <utility>

namespace base {

SerialQueue::SerialQueue(std::function<void()> afterBatch, std::chrono::milliseconds gather)
    : afterBatch_(std::move(afterBatch)), gather_(gather), thread_([this] { Run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::Post(std::function<void()> task) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ++posted_;
    wake = waiting_;
    waiting_ = false;
  }
  if (wake) wake_.notify_one();
}

void SerialQueue::Flush() {
  std::unique_lock lock(mutex_);
  // Counts, not the queue, mark progress: with 5 posted and 3 done, Flush waits until done_
  // reaches 5 and ignores later posts.
  const std::uint64_t target = posted_;
  if (done_ >= target) return;
  ++flushes_;
  wake_.notify_all();  // ends a gathering time early
  ran_.wait(lock, [&] { return done_ >= target; });
  --flushes_;
}

void SerialQueue::Run() {
  std::vector<std::function<void()>> batch;
  std::unique_lock lock(mutex_);
  bool gathering = false;  // a batch has just run
  for (;;) {
    if (gathering) {
      // Posts do not wake the thread meanwhile (waiting_ is false).
      wake_.wait_for(lock, gather_, [&] { return closing_ || flushes_ > 0; });
      gathering = false;
    }
    if (tasks_.empty()) {
      if (closing_) return;  // closing and drained
      waiting_ = true;
      wake_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
      waiting_ = false;
      continue;
    }
    // The swap leaves tasks_ empty, so posts made during the run form the next batch.
    batch.swap(tasks_);
    lock.unlock();
    for (std::function<void()>& task : batch) {
      if (task) task();
      task = nullptr;
    }
    const std::size_t count = batch.size();
    batch.clear();
    if (afterBatch_) afterBatch_();
    lock.lock();
    // done_ rises only after afterBatch_ has run, so Flush also waits for it.
    done_ += count;
    ran_.notify_all();
    gathering = gather_.count() > 0;
  }
}

}  // namespace base
