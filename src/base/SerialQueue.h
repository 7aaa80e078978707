#pragma once
// Runs posted tasks one at a time, in the order they were posted, on a thread of its own. Posting
// only appends to a queue under a short lock, so a worker that reports through it never waits for
// whoever receives the report. Front ends get their observer calls this way.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace base {

class SerialQueue {
 public:
  SerialQueue();
  // Runs what is still queued, then ends the thread.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void Post(std::function<void()> task);
  // Waits until every task posted before the call has run. Must not be called from a task.
  void Flush();
  // True on the queue's own thread (inside a task).
  bool OnQueueThread() const;

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;  // the thread waits for tasks
  std::condition_variable ran_;   // Flush waits for the thread
  std::deque<std::function<void()>> tasks_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool closing_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace base
