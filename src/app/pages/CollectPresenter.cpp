/*
 * Connects the 采集 page to the collector and the run controller: page actions become engine calls
 * when an engine is set, and the engines' observer calls, posted through Executor, are re-emitted
 * as Qt signals. scans_ keeps the handles of collections that may still run so that Busy can
 * answer.
 */
#include "app/pages/CollectPresenter.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/bridge/Dialogs.h"
#include "app/bridge/GbkText.h"
#include "app/bridge/GuiQueue.h"
#include "app/windows/ResumeQuestion.h"
#include "collect/CollectionInput.h"
#include "run/RunController.h"

namespace app {

CollectPresenter::CollectPresenter(items::ItemList& list, GuiQueue& gui, Dialogs& dialogs,
                                   QObject* parent)
    : QObject(parent), list_(list), gui_(gui), dialogs_(dialogs) {}

base::Executor CollectPresenter::Executor() {
  return gui_.ExecutorFor(this);
}

void CollectPresenter::SetEngines(collect::Collector* collector, run::RunController* controller) {
  collector_ = collector;
  controller_ = controller;
}

// Busy when the controller is not Idle or any kept scan has not ended.
bool CollectPresenter::Busy() const {
  if (controller_ != nullptr && controller_->State() != run::ButtonState::Idle) return true;
  return std::any_of(scans_.begin(), scans_.end(),
                     [](const collect::ScanHandle& scan) { return !scan.Ended(); });
}

collect::ScanHandle CollectPresenter::AddToList(
    collect::CollectionMode mode, const std::string& address,
    std::shared_ptr<const std::unordered_set<std::string>> knownOffers) {
  if (collector_ == nullptr) return {};
  collector_->SetKnownOffers(std::move(knownOffers));
  // Ended scans are pruned on each new add, so scans_ holds only collections still live at that
  // moment plus the new one.
  std::erase_if(scans_, [](const collect::ScanHandle& scan) { return scan.Ended(); });
  // The collector reads the input here and returns at once; its reports come back through
  // Executor.
  collect::ScanHandle scan = collector_->AddToList(collect::FixedCollectionInput(mode, address));
  // A handle that never started is returned but not kept.
  if (scan.Started()) scans_.push_back(scan);
  return scan;
}

void CollectPresenter::StartRun(const std::string& savePath) {
  if (controller_ == nullptr) return;
  // An empty choice ends here without starting a run.
  const std::optional<run::JournalMode> journal =
      ChooseJournalMode(*controller_, list_, savePath, dialogs_);
  if (!journal) return;
  const run::StartResult result = controller_->StartRun(list_, savePath, *journal);
  // A refusal without a message shows nothing; one without a title gets the default title.
  if (!result.Started() && !result.message.empty()) {
    const QString title = result.title.empty() ? DefaultMessageTitle() : FromGbk(result.title);
    dialogs_.ShowMessage(FromGbk(result.message), title);
  }
}

void CollectPresenter::PauseOrContinue() {
  if (controller_ != nullptr) controller_->PauseOrContinue();
}

void CollectPresenter::StopRun() {
  if (controller_ != nullptr) controller_->StopRun();
}

run::RunTotals CollectPresenter::LastTotals() const {
  return controller_ != nullptr ? controller_->LastTotals() : run::RunTotals{};
}

// LogLineText converts the engine's line for the log.
void CollectPresenter::OnLogLine(const std::string& line) {
  emit logLine(LogLineText(line));
}

void CollectPresenter::OnScanEnded(const collect::ScanEnd& end) {
  // rowsAdded is narrowed to qsizetype for the signal.
  emit scanEnded(end.stopped, static_cast<qsizetype>(end.rowsAdded));
}

void CollectPresenter::OnButtonState(run::ButtonState state) {
  emit buttonState(state);
}

void CollectPresenter::OnCompleted(const run::RunCompletion& completion) {
  emit completed(completion.totals);
}

}  // namespace app
