#pragma once
// Hands run events to a RunObserver on a delivery thread of its own. Posting only appends to a
// queue under a short lock, so a worker never waits for the front end; events are delivered one
// at a time in the order they were posted, in batches, each followed by OnBatchDelivered. While
// the run goes on, events gather for kGatherTime between batches: the first event after a quiet
// spell goes out at once, the rest at most that much later, and the delivery thread wakes about
// once per gathering time instead of once per event.

#include <chrono>
#include <string>

#include "base/SerialQueue.h"
#include "run/RunObserver.h"

namespace run {

class ObserverQueue {
 public:
  static constexpr std::chrono::milliseconds kGatherTime{25};

  // A null observer discards every event.
  explicit ObserverQueue(RunObserver* observer)
      : observer_(observer),
        queue_(
            [observer] {
              if (observer) observer->OnBatchDelivered();
            },
            kGatherTime) {}
  // Delivers what is still queued, then ends the delivery thread.
  ~ObserverQueue() = default;
  ObserverQueue(const ObserverQueue&) = delete;
  ObserverQueue& operator=(const ObserverQueue&) = delete;

  void PostLogLine(std::string line);
  void PostButtonState(ButtonState state);
  void PostItemCount(int count);
  void PostCompleted(const RunCompletion& completion);

  // Waits until every event posted before the call has been delivered. Must not be called from
  // inside an observer callback.
  void Flush() { queue_.Flush(); }

 private:
  RunObserver* observer_;
  base::SerialQueue queue_;
};

}  // namespace run
