#include "app/bridge/GuiQueue.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace app {

GuiQueue::GuiQueue(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->queue = this;
}

GuiQueue::~GuiQueue() {
  std::deque<base::Task> dropped;
  std::lock_guard lock(shared_->mutex);
  shared_->queue = nullptr;
  dropped.swap(shared_->tasks);
}

void GuiQueue::Post(base::Task task) {
  Post(*shared_, std::move(task));
}

void GuiQueue::Post(Shared& shared, base::Task task) {
  std::lock_guard lock(shared.mutex);
  if (shared.queue == nullptr) return;
  const bool wasEmpty = shared.tasks.empty();
  shared.tasks.push_back(std::move(task));
  // One drain request per batch: a task posted while a drain is pending, or while posts gather,
  // rides along with it. Asked with the lock held, so the queue cannot go away meanwhile.
  if (wasEmpty && !shared.gathering) {
    QMetaObject::invokeMethod(shared.queue, "Drain", Qt::QueuedConnection);
  }
}

base::Executor GuiQueue::ExecutorFor(QObject* receiver) {
  return [weak = std::weak_ptr<Shared>(shared_),
          receiver = QPointer<QObject>(receiver)](base::Task task) {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    Post(*shared, [receiver, task = std::move(task)] {
      if (receiver) task();
    });
  };
}

void GuiQueue::Drain() {
  std::deque<base::Task> tasks;
  {
    std::lock_guard lock(shared_->mutex);
    tasks.swap(shared_->tasks);
    if (tasks.empty()) return;
    shared_->gathering = true;
  }
  QTimer::singleShot(kGatherTime, this, &GuiQueue::EndGathering);
  for (base::Task& task : tasks) task();
}

void GuiQueue::EndGathering() {
  bool pending;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->gathering = false;
    pending = !shared_->tasks.empty();
  }
  if (pending) Drain();
}

}  // namespace app
