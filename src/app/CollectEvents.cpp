/*
 * Each observer callback copies its arguments into a lambda, turning counts into qsizetype and the
 * log line into a QString, and posts it to the GUI queue, which then emits the matching signal.
 */
#include "app/CollectEvents.h"

#include "app/GbkText.h"

namespace app {

void CollectEvents::OnLogLine(const std::string& line) {
  queue_.Post([this, text = LogLineText(line)] { emit logLine(text); });
}

void CollectEvents::OnRowsAppended(std::size_t first, std::size_t count) {
  queue_.Post([this, first = static_cast<qsizetype>(first), count = static_cast<qsizetype>(count)] {
    emit rowsAppended(first, count);
  });
}

void CollectEvents::OnScanEnded(const collect::ScanEnd& end) {
  queue_.Post([this, stopped = end.stopped, rows = static_cast<qsizetype>(end.rowsAdded)] {
    emit scanEnded(stopped, rows);
  });
}

}  // namespace app
