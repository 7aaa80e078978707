#pragma once
// Runs posted tasks one at a time, in the order they were posted, on a thread of its own. Posting
// only appends to a queue under a short lock, so a worker that reports through it never waits for
// whoever receives the report. Front ends get their observer calls this way.
//
// The thread takes every task queued when it wakes as one batch, and a post wakes it only when it
// is idle: a burst of posts costs one wake-up, not one each. With a gathering time, the thread
// that has just run a batch lets posts gather for that long before it takes the next one, so a
// steady trickle of posts costs one wake-up per gathering time; the first post after a quiet
// spell still runs at once, and Flush does not wait for the gathering time to pass.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

class SerialQueue {
 public:
  // `afterBatch`, when given, runs on the queue's thread after the last task of every batch, before
  // Flush counts the batch as run: the place for a receiver to push out what it buffered.
  explicit SerialQueue(std::function<void()> afterBatch = {},
                       std::chrono::milliseconds gather = std::chrono::milliseconds(0));
  // Runs what is still queued, then ends the thread.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void Post(std::function<void()> task);
  // Waits until every task posted before the call has run. Must not be called from a task.
  void Flush();

 private:
  void Run();

  const std::function<void()> afterBatch_;
  const std::chrono::milliseconds gather_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the thread waits for tasks
  std::condition_variable ran_;   // Flush waits for the thread
  std::vector<std::function<void()>> tasks_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool waiting_ = false;  // the thread waits on wake_ and no post has woken it yet
  int flushes_ = 0;       // Flush calls waiting for the thread
  bool closing_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace base
