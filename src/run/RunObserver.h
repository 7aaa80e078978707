#pragma once
// How a run reports to a front end. Every call comes from the controller's delivery thread, one at
// a time, in the order the run produced the events, never from a worker or the caller's thread: a
// worker hands its event over and goes on. A front end must not block in a callback and must not
// call WaitUntilIdle there; one that owns widgets re-posts each call to its own thread.

#include <string>

namespace run {

// The three run buttons (start, pause/continue, stop) as one state.
//   Idle:      start enabled, pause and stop disabled
//   Running:   start disabled, pause enabled reading "暂停", stop enabled
//   Paused:    start disabled, pause enabled reading "继续", stop enabled
//   Stopping:  all disabled, until the last worker has ended
//   Finishing: all disabled, while the package file is written
enum class ButtonState { Idle, Running, Paused, Stopping, Finishing };

struct RunTotals {
  int total = 0;
  int successCount = 0;
  int failureCount = 0;
};

struct RunCompletion {
  RunTotals totals;
  bool packageWritten = false;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // One OperationLog line (GBK): DateTimeText, the message, "\r\n".
  virtual void OnLogLine(const std::string& line) = 0;
  virtual void OnButtonState(ButtonState state) = 0;
  // The CounterLabel: the number of rows of the run once rows without an ID are gone.
  virtual void OnItemCount(int /*count*/) {}
  // The completion window "复制完成！" with the totals of the run that just wrote its package.
  virtual void OnCompleted(const RunCompletion& completion) = 0;
  // After the last call of each batch: the calls are delivered in batches of whatever the run had
  // queued when the delivery thread took them, and the next batch follows as soon as there is
  // more. A front end that buffers what it shows pushes it out here (once per batch rather than
  // once per line); WaitUntilIdle returns only after it.
  virtual void OnBatchDelivered() {}
};

}  // namespace run
