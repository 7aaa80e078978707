#include "base/SerialQueue.h"

#include <utility>

namespace base {

SerialQueue::SerialQueue() : thread_([this] { Run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ++posted_;
  }
  wake_.notify_one();
}

void SerialQueue::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  ran_.wait(lock, [&] { return done_ >= target; });
}

bool SerialQueue::OnQueueThread() const {
  return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return closing_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // closing and drained
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    if (task) task();
    task = nullptr;
    lock.lock();
    ++done_;
    ran_.notify_all();
  }
}

}  // namespace base
