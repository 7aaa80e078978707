#pragma once
// Hands work from core threads to the GUI thread. Post copies a task into a queue under a mutex
// and, when the queue was empty, asks the GUI thread (queued, by method name) to drain it; the GUI
// thread runs the tasks in the order they were posted. The data a task carries changes hands
// under that mutex, so ThreadSanitizer sees the hand-over (Qt's own event queue is not
// instrumented).

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace app {

class GuiQueue : public QObject {
  Q_OBJECT

 public:
  // Lives on the thread that creates it (the GUI thread).
  explicit GuiQueue(QObject* parent = nullptr) : QObject(parent) {}

  // Any thread; never blocks on the GUI thread. Tasks still queued when the queue is destroyed
  // are dropped.
  void Post(std::function<void()> task);

 private slots:
  void Drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace app
