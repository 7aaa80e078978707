#include "app/GuiQueue.h"

#include <QMetaObject>

namespace app {

void GuiQueue::Post(std::function<void()> task) {
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  // One drain request per batch: a task posted while a drain is pending rides along with it.
  if (wasEmpty) QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void GuiQueue::Drain() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (std::function<void()>& task : tasks) task();
}

}  // namespace app
