#include "app/RunEvents.h"

#include <QMetaObject>

#include "app/GbkText.h"

namespace app {

void RunEvents::OnLogLine(const std::string& line) {
  QMetaObject::invokeMethod(
      this, [this, text = LogLineText(line)] { emit logLine(text); }, Qt::QueuedConnection);
}

void RunEvents::OnButtonState(run::ButtonState state) {
  QMetaObject::invokeMethod(
      this, [this, state] { emit buttonState(state); }, Qt::QueuedConnection);
}

void RunEvents::OnItemCount(int count) {
  QMetaObject::invokeMethod(
      this, [this, count] { emit itemCount(count); }, Qt::QueuedConnection);
}

void RunEvents::OnCompleted(const run::RunCompletion& completion) {
  QMetaObject::invokeMethod(
      this, [this, completion] { emit completed(completion); }, Qt::QueuedConnection);
}

}  // namespace app
