#include "run/ObserverQueue.h"

#include <utility>

namespace run {

ObserverQueue::ObserverQueue(RunObserver* observer) : observer_(observer) {
  if (observer_ != nullptr) thread_ = std::thread([this] { Deliver(); });
}

ObserverQueue::~ObserverQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ObserverQueue::PostLogLine(std::string line) {
  Post(std::move(line));
}
void ObserverQueue::PostButtonState(ButtonState state) {
  Post(state);
}
void ObserverQueue::PostItemCount(int count) {
  Post(ItemCount{count});
}
void ObserverQueue::PostCompleted(const RunCompletion& completion) {
  Post(completion);
}

void ObserverQueue::Post(Event event) {
  if (observer_ == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    ++posted_;
  }
  wake_.notify_one();
}

void ObserverQueue::Flush() {
  if (observer_ == nullptr) return;
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  delivered_.wait(lock, [&] { return done_ >= target; });
}

void ObserverQueue::Deliver() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || !events_.empty(); });
    if (events_.empty()) return;  // closing and drained
    Event event = std::move(events_.front());
    events_.pop_front();
    lock.unlock();
    if (auto* line = std::get_if<std::string>(&event)) {
      observer_->OnLogLine(*line);
    } else if (auto* state = std::get_if<ButtonState>(&event)) {
      observer_->OnButtonState(*state);
    } else if (auto* count = std::get_if<ItemCount>(&event)) {
      observer_->OnItemCount(count->count);
    } else if (auto* completion = std::get_if<RunCompletion>(&event)) {
      observer_->OnCompleted(*completion);
    }
    lock.lock();
    ++done_;
    delivered_.notify_all();
  }
}

}  // namespace run
