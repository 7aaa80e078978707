#pragma once
// How a run reports to a front end. Every call is handed to the executor the front end gave the
// controller, from the workers or the handlers, in the order the run produced the events: a window
// gives a poster to its own thread, a command line a queue of its own. A front end must not block
// in a callback and must not call WaitUntilIdle there.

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
  int unfetched = 0;  // of the failures: products whose answer never came (fetched when continued)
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
};

}  // namespace run
