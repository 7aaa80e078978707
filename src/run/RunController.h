#pragma once
// Run control: the start checks, the reset of the run state, the five workers, pause, continue and
// stop, and the finishing steps of the last worker (the package file, the completion totals). The
// three handlers are meant for one front-end thread and return at once; everything the run reports
// reaches the RunObserver through the executor the front end gives.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/Executor.h"
#include "items/ItemList.h"
#include "net/Client.h"
#include "platform_api/CredentialPool.h"
#include "run/Pictures.h"
#include "run/RunContext.h"
#include "run/RunJournal.h"
#include "run/RunObserver.h"
#include "run/RunPlan.h"
#include "run/RunSettings.h"
#include "run/RunState.h"

namespace run {

enum class StartStatus {
  Started,
  NothingToDo,          // the list has no rows
  EmptySavePath,        // "请检查保存的文件名是否正确！"
  TooManyRows,          // more than 1000 rows
  NoCredentials,        // the credential pool is empty
  Busy,                 // a run is still in progress
  UnusablePackagePath,  // no file name, or its folder cannot be made or holds no regular file
  JournalExists,        // a fresh run was asked for, but an unfinished run left its journal
  NoJournal,            // a continued run was asked for, but there is no journal
  JournalMismatch,      // the journal belongs to another run (list, package, kind or settings)
};

// What a start does with the journal of an earlier run of the same package.
enum class JournalMode {
  kReplace,         // start afresh; an earlier journal is replaced
  kRefuseExisting,  // start afresh, but refuse while an earlier journal is there
  kResume,          // continue the run the journal belongs to; refuse without a matching one
};

// What StartRun did; a front end shows `message` (GBK) in a message box titled `title`.
struct StartResult {
  StartStatus status = StartStatus::NothingToDo;
  std::string message;
  std::string title;

  bool Started() const { return status == StartStatus::Started; }
};

// Progress of the current (or last) run, for a status display.
struct RunProgress {
  int total = 0;
  int itemsDone = 0;
  int successCount = 0;
  int workersPaused = 0;  // workers holding still while the run is paused
  int workersEnded = 0;   // workers that have left their loop
};

// Network access of a run; a test may replace either.
struct RunFetchers {
  FetchFunction offer;    // empty: a gateway request (net::RequestKind::kGateway) of the client
  FetchFunction picture;  // empty: net::HttpGetBytesResult through the client
};

class RunController {
 public:
  // The client, the pool and the settings must outlive the controller. openApiHost is the
  // gateway's host[:port] from the addresses. Every observer call is handed to `executor` (empty:
  // run at once), from the workers and the handlers, in the order the run produced the events and
  // sometimes with the controller's lock held: the executor hands the call on, or the observer
  // does not call back into the controller. The observer must outlive whatever the executor still
  // holds; it may be null.
  RunController(net::Client& client, const platform_api::CredentialPool& pool,
                const RunSettings& settings, std::string openApiHost, RunObserver* observer,
                base::Executor executor, RunFetchers fetchers = {});
  // Stops a run in progress and waits for its workers; the requests in flight are cancelled, so
  // this takes well under a second.
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // A line (GBK, without its line end) that every run started afterwards logs first, before
  // anything else of the run (the notice of a practice run); empty: none.
  void SetFirstLogLine(std::string line);

  // "生成数据包". Removes the rows without ID from the list, creates the main-picture folder and
  // starts the workers. savePath is the package file (UTF-8).
  StartResult StartRun(items::ItemList& list, const std::string& savePath,
                       JournalMode journal = JournalMode::kReplace);
  // Whether a run of the list into savePath would find a journal it can continue (reads the
  // journal's header only).
  JournalStatus FindJournal(const items::ItemList& list, const std::string& savePath) const;
  // "暂停" / "继续".
  void PauseOrContinue();
  // "停止": the requests in flight are cancelled, the workers leave at once and no package is
  // written. Returns at once; the button state goes to Stopping, then Idle.
  void StopRun();

  ButtonState State() const { return buttonState_.load(); }
  RunProgress Progress() const;
  // The totals of the last run (zero before any), for reopening the completion window: its rows
  // and the lines added so far; failures are counted only once a run has finished, so they stay 0
  // while a run goes on and after a stopped one.
  RunTotals LastTotals() const;

  // Waits until the run is over (Idle) and joins its workers; every event of the run has been
  // handed to the executor by then.
  void WaitUntilIdle();
  // The same with a limit; false when the run was still going when it passed.
  bool WaitUntilIdleFor(std::chrono::milliseconds limit);

 private:
  void Log(const std::string& message);
  void Report(base::Task task);            // to the executor, when there is an observer
  void SetButtonState(ButtonState state);  // with controlMutex_ held
  std::optional<StartResult> CheckStart(const items::ItemList& list,
                                        const std::string& savePath) const;
  StartResult Start(items::ItemList& list, RunPlan plan, JournalMode journalMode);
  void LogStart(items::ItemList& list, JournalMode journalMode);
  void StartWorkers();
  void WorkerFinished(int workerNumber, int lastItemNumber);
  void JoinWorkers();
  void RecordProduct(const JournalRecord& record);

  const platform_api::CredentialPool& pool_;
  const RunSettings& settings_;
  std::string openApiHost_;
  std::string firstLogLine_;
  RunFetchers fetchers_;
  std::stop_source stopSource_;  // of the current run; renewed when a run starts

  RunState state_;
  MainPictureNames pictureNames_;
  // Of the current (or last) run; set before its workers start. Its takeover has gone to state_
  // and journal_ by then.
  RunPlan plan_;
  std::vector<std::thread> workers_;
  JournalWriter journal_;
  std::atomic<bool> journalFailed_{false};

  mutable std::mutex controlMutex_;  // button-state changes and the stop/finish decision
  std::condition_variable idle_;
  std::atomic<ButtonState> buttonState_{ButtonState::Idle};
  int failureCount_ = 0;  // of the current or last run, set when it finishes

  RunObserver* const observer_;
  const base::Executor executor_;
};

}  // namespace run
