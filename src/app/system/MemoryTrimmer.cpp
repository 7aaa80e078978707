/*
 * Runs TrimProcessMemory on a coarse timer that starts once the watched window is visible, either
 * at once or when an event filter sees its Show event.
 */
#include "app/system/MemoryTrimmer.h"

#include <QEvent>

namespace app {

MemoryTrimmer::MemoryTrimmer(QWidget* window, std::chrono::milliseconds period)
    : QObject(window), window_(window) {
  timer_.setInterval(period);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, &MemoryTrimmer::Tick);
  // With no window, neither Start nor the filter is reached, so the timer never runs.
  if (window == nullptr) return;
  if (window->isVisible())
    Start();
  else
    window->installEventFilter(this);
}

bool MemoryTrimmer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Show) Start();
  return QObject::eventFilter(watched, event);
}

void MemoryTrimmer::Start() {
  // The filter is dropped once it has started the timer. The isActive check keeps a running timer
  // from being restarted.
  if (window_) window_->removeEventFilter(this);
  if (!timer_.isActive()) timer_.start();
}

void MemoryTrimmer::Tick() {
  TrimProcessMemory();
  ++ticks_;
  emit trimmed(ticks_);
}

}  // namespace app
