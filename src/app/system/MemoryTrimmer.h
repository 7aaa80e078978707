// Gives unused memory back to the system every few seconds on a timer of the main window's
// thread: malloc_trim(0) on Linux, the working set emptied on Windows. The timer starts when the
// watched window is first shown (at once when it is already visible) and then runs until this
// object goes, also while the window is hidden.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace app {

// One trim: unused heap pages back to the system (Linux), or the process's working set emptied
// (Windows).
void TrimProcessMemory();

class MemoryTrimmer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPeriod{3000};

  // Watches `window` (which also owns this object).
  explicit MemoryTrimmer(QWidget* window, std::chrono::milliseconds period = kPeriod);

  bool IsRunning() const { return timer_.isActive(); }
  std::chrono::milliseconds Period() const { return timer_.intervalAsDuration(); }
  int Ticks() const { return ticks_; }

 signals:
  // After each trim.
  void trimmed(int ticks);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Start();
  void Tick();

  QPointer<QWidget> window_;
  QTimer timer_;
  int ticks_ = 0;
};

}  // namespace app
