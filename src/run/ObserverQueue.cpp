/*
 * Each Post method wraps one event in a task for the serial queue, capturing the observer and the
 * event's value. With a null observer nothing is queued.
 */
#include "run/ObserverQueue.h"

#include <utility>

namespace run {

void ObserverQueue::PostLogLine(std::string line) {
  if (observer_) queue_.Post([o = observer_, line = std::move(line)] { o->OnLogLine(line); });
}
void ObserverQueue::PostButtonState(ButtonState state) {
  if (observer_) queue_.Post([o = observer_, state] { o->OnButtonState(state); });
}
void ObserverQueue::PostItemCount(int count) {
  if (observer_) queue_.Post([o = observer_, count] { o->OnItemCount(count); });
}
void ObserverQueue::PostCompleted(const RunCompletion& completion) {
  if (observer_) queue_.Post([o = observer_, completion] { o->OnCompleted(completion); });
}

}  // namespace run
