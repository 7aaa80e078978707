/*
 * Each observer call queues a task holding copies of its values; the GUI thread later emits the
 * matching signal there.
 */
#include "app/RunEvents.h"

#include "app/GbkText.h"

namespace app {

void RunEvents::OnLogLine(const std::string& line) {
  // The line is converted here, off the GUI thread, without its line end.
  queue_.Post([this, text = LogLineText(line)] { emit logLine(text); });
}

void RunEvents::OnButtonState(run::ButtonState state) {
  queue_.Post([this, state] { emit buttonState(state); });
}

void RunEvents::OnItemCount(int count) {
  queue_.Post([this, count] { emit itemCount(count); });
}

void RunEvents::OnCompleted(const run::RunCompletion& completion) {
  queue_.Post([this, completion] { emit completed(completion); });
}

}  // namespace app
