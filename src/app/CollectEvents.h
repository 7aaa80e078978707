#pragma once
// What link collection reports, as Qt signals on the GUI thread. The collector calls the observer
// on its delivery thread; each call only copies its values and queues the signal, so no widget is
// touched off the GUI thread and the collector never waits for the window.

#include <QObject>
#include <QString>

#include "app/GuiQueue.h"
#include "collect/CollectObserver.h"

namespace app {

class CollectEvents : public QObject, public collect::CollectObserver {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Delivery thread.
  void OnLogLine(const std::string& line) override;
  void OnRowsAppended(std::size_t first, std::size_t count) override;
  void OnScanEnded(const collect::ScanEnd& end) override;

 signals:
  // One OperationLog line without its line end.
  void logLine(const QString& line);
  void rowsAppended(qsizetype first, qsizetype count);
  void scanEnded(bool stopped, qsizetype rowsAdded);

 private:
  GuiQueue queue_;
};

}  // namespace app
