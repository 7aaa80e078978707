#pragma once
// Hands run events to a RunObserver on a delivery thread of its own. Posting only appends to a
// queue under a short lock, so a worker never waits for the front end; events are delivered one
// at a time in the order they were posted.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "run/RunObserver.h"

namespace run {

class ObserverQueue {
 public:
  // A null observer discards every event.
  explicit ObserverQueue(RunObserver* observer);
  // Delivers what is still queued, then ends the delivery thread.
  ~ObserverQueue();
  ObserverQueue(const ObserverQueue&) = delete;
  ObserverQueue& operator=(const ObserverQueue&) = delete;

  void PostLogLine(std::string line);
  void PostButtonState(ButtonState state);
  void PostItemCount(int count);
  void PostCompleted(const RunCompletion& completion);

  // Waits until every event posted before the call has been delivered. Must not be called from
  // inside an observer callback.
  void Flush();

 private:
  struct ItemCount {
    int count;
  };
  using Event = std::variant<std::string, ButtonState, ItemCount, RunCompletion>;

  void Post(Event event);
  void Deliver();

  RunObserver* observer_;
  std::mutex mutex_;
  std::condition_variable wake_;       // the delivery thread waits for events
  std::condition_variable delivered_;  // Flush waits for the delivery thread
  std::deque<Event> events_;
  std::uint64_t posted_ = 0;
  std::uint64_t done_ = 0;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace run
