#pragma once
// The one hop from core threads to the GUI thread. Post copies a task into a queue under a mutex
// and, when the queue was empty, asks the GUI thread (queued, by method name) to drain it; the GUI
// thread runs the tasks in the order they were posted. The data a task carries changes hands
// under that mutex, so ThreadSanitizer sees the hand-over (Qt's own event queue is not
// instrumented).
//
// After a drain that ran tasks, posts gather for kGatherTime before the next drain, so that a run
// reporting steadily wakes the GUI thread at most once per gathering time instead of once per
// report; the first post after a quiet spell is drained at once. Ten drains a second still show a
// live log, list and counters; at 20 the drawing each drain brings cost the GUI thread half as
// much CPU again during a run.
//
// The program has one queue; core modules get executors made from it (ExecutorFor), which they
// call from their threads. Such an executor may outlive the queue and its receiver: work for a
// receiver that is gone, and work posted after the queue is gone, is dropped.

#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/Executor.h"

namespace app {

class GuiQueue : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kGatherTime{100};

  // Lives on the thread that creates it (the GUI thread).
  explicit GuiQueue(QObject* parent = nullptr);
  // Tasks still queued are dropped.
  ~GuiQueue() override;

  // Any thread; never blocks on the GUI thread.
  void Post(base::Task task);
  // An executor that posts here and runs each piece of work only while `receiver` (a GUI-thread
  // object) still exists. GUI thread.
  base::Executor ExecutorFor(QObject* receiver);

 private slots:
  void Drain();
  void EndGathering();

 private:
  struct Shared {
    std::mutex mutex;
    std::deque<base::Task> tasks;
    bool gathering = false;     // a drain has just run: posts wait for EndGathering
    GuiQueue* queue = nullptr;  // null once the queue is gone
  };
  static void Post(Shared& shared, base::Task task);

  std::shared_ptr<Shared> shared_;
};

}  // namespace app
