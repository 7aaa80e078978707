#include "app/CollectEvents.h"

#include <QMetaObject>

#include "app/GbkText.h"

namespace app {

void CollectEvents::OnLogLine(const std::string& line) {
  QMetaObject::invokeMethod(
      this, [this, text = LogLineText(line)] { emit logLine(text); }, Qt::QueuedConnection);
}

void CollectEvents::OnRowsAppended(std::size_t first, std::size_t count) {
  QMetaObject::invokeMethod(
      this,
      [this, first = static_cast<qsizetype>(first), count = static_cast<qsizetype>(count)] {
        emit rowsAppended(first, count);
      },
      Qt::QueuedConnection);
}

void CollectEvents::OnScanEnded(const collect::ScanEnd& end) {
  QMetaObject::invokeMethod(
      this,
      [this, stopped = end.stopped, rows = static_cast<qsizetype>(end.rowsAdded)] {
        emit scanEnded(stopped, rows);
      },
      Qt::QueuedConnection);
}

}  // namespace app
