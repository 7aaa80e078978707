#pragma once
// What a data-package run reports, as Qt signals on the GUI thread. The run controller calls the
// observer on its delivery thread; each call copies its values and queues the signal.

#include <QObject>
#include <QString>

#include "app/GuiQueue.h"
#include "run/RunObserver.h"

Q_DECLARE_METATYPE(run::ButtonState)
Q_DECLARE_METATYPE(run::RunCompletion)

namespace app {

class RunEvents : public QObject, public run::RunObserver {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Delivery thread.
  void OnLogLine(const std::string& line) override;
  void OnButtonState(run::ButtonState state) override;
  void OnItemCount(int count) override;
  void OnCompleted(const run::RunCompletion& completion) override;

 signals:
  void logLine(const QString& line);
  void buttonState(run::ButtonState state);
  void itemCount(int count);
  void completed(const run::RunCompletion& completion);

 private:
  GuiQueue queue_;
};

}  // namespace app
