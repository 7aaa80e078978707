#pragma once
// Between the 采集 page and the engines: starts collections and runs for the page, and is the
// observer of the collector and the run controller. Their calls come from the engines' threads
// through the executor the presenter hands out, which posts them to the GUI thread; the presenter
// turns each into a signal there, so the page sees only signals and never a core thread. Work
// posted for a presenter that is gone is dropped.
//
// Everything here is called on the GUI thread and returns at once: the collector and the run
// controller do their work off it.

#include <QObject>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Executor.h"
#include "collect/AddToList.h"
#include "collect/CollectObserver.h"
#include "items/ItemList.h"
#include "run/RunObserver.h"

namespace run {
class RunController;
}

namespace app {

class Dialogs;
class GuiQueue;

class CollectPresenter : public QObject, public collect::CollectObserver, public run::RunObserver {
  Q_OBJECT

 public:
  // `list`, `gui` and `dialogs` must outlive the presenter.
  CollectPresenter(items::ItemList& list, GuiQueue& gui, Dialogs& dialogs,
                   QObject* parent = nullptr);

  // What the engines report through: posts each observer call to the GUI thread, and drops it
  // once the presenter is gone. Hand it to the collector and the run controller together with the
  // presenter as their observer.
  base::Executor Executor();

  // The collector and the run controller (both may stay null: the actions then do nothing). They
  // must outlive the presenter or be detached first with nulls, and may be replaced only while
  // nothing is Busy.
  void SetEngines(collect::Collector* collector, run::RunController* controller);
  // A collection or a run is in progress.
  bool Busy() const;

  // Whether "添加到列表" can start anything (there is a collector).
  bool CanCollect() const { return collector_ != nullptr; }
  // "添加到列表" with the page's mode and address (GBK). `knownOffers` are the offer IDs to leave
  // out, null for none. Returns the collection it started (none without a collector, a mode or an
  // address); it ends with scanEnded.
  collect::ScanHandle AddToList(collect::CollectionMode mode, const std::string& address,
                                std::shared_ptr<const std::unordered_set<std::string>> knownOffers);
  // "生成数据包" into the package file `savePath` (UTF-8): asks whether to continue an earlier
  // run's journal when there is one, and shows why a run does not start.
  void StartRun(const std::string& savePath);
  void PauseOrContinue();
  void StopRun();
  // The totals of the last run, zero before any (or without a run controller).
  run::RunTotals LastTotals() const;

 signals:
  // A line for the "操作记录" log, without its line end.
  void logLine(const QString& line);
  // The three run buttons.
  void buttonState(run::ButtonState state);
  // A run has written its package: the completion window with its totals.
  void completed(const run::RunTotals& totals);
  // An AddToList has ended.
  void scanEnded(bool stopped, qsizetype rowsAdded);

 private:
  // The engines' observer calls, on the GUI thread (through Executor).
  void OnLogLine(const std::string& line) override;
  void OnScanEnded(const collect::ScanEnd& end) override;
  void OnButtonState(run::ButtonState state) override;
  void OnCompleted(const run::RunCompletion& completion) override;

  items::ItemList& list_;
  GuiQueue& gui_;
  Dialogs& dialogs_;
  collect::Collector* collector_ = nullptr;
  run::RunController* controller_ = nullptr;
  std::vector<collect::ScanHandle> scans_;  // the collections started that may not have ended
};

}  // namespace app
