#pragma once
// The shared state of one data-package run: the rows to download, the counter that hands them to
// the workers, the package text they fill, and the pause and stop flags. One run lock guards the
// item counter, the package text with its success count and the finished-worker count; the two
// flags are atomic, and paused workers wait on a condition that Continue and Stop signal.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run {

inline constexpr int kWorkerCount = 5;
inline constexpr int kMaxItemsPerRun = 1000;

struct RunRow {
  std::string id;     // product ID
  std::string title;  // the list's 名称
};

struct RunCounters {
  int total = 0;
  int handedOut = 0;     // items given to workers so far, or finished by an earlier run
  int itemsDone = 0;     // items whose worker reached the end of the product
  int successCount = 0;  // package lines added
  int unfetched = 0;     // items whose answer never came (a network failure): fetched again later
  int workersEnded = 0;  // workers that have left their item loop
};

class RunState {
 public:
  // Starts a new run; called before any worker of it exists.
  void Reset(std::vector<RunRow> rows);
  // Starts a run that continues an earlier one: the items marked in `finished` (by item number - 1)
  // are never handed out and count as done; `packageText` holds their lines, `successCount` of
  // them.
  void Resume(std::vector<RunRow> rows, std::vector<bool> finished, std::string packageText,
              int successCount);

  int Total() const { return total_; }
  // The row of an item number (1 to Total()).
  const RunRow& Row(int itemNumber) const { return rows_[itemNumber - 1]; }

  // Item numbers 1, 2, ... Total(), each handed out once across all workers; none when all are
  // handed out or a stop was requested.
  std::optional<int> TakeNextItem();
  // Appends one package line and counts it, as one step.
  void AddPackageLine(std::string_view line);
  // Counts an item whose worker went through to its end (with or without a line).
  void ItemDone();
  // Counts an item whose answer never came: done for this run, to be fetched again by a run that
  // continues it.
  void ItemUnfetched();
  // Blocks while the run is paused. False when a stop was requested.
  bool WaitWhilePaused();
  // Counts a worker that left its item loop; true for the call that makes it the last one.
  bool WorkerFinished();

  void SetPaused(bool paused);
  // Sets the stop flag, clears the pause flag and wakes the waiting workers.
  void RequestStop();
  bool StopRequested() const { return stopRequested_.load(); }
  bool Paused() const { return paused_.load(); }
  // Workers holding still in WaitWhilePaused right now.
  int PausedWorkers() const;

  RunCounters Counters() const;
  // Read by the finishing worker once every worker has left its loop.
  std::string PackageText() const;

 private:
  int total_ = 0;
  std::vector<RunRow> rows_;
  std::vector<bool> finished_;  // items of an earlier run that are not handed out again

  mutable std::mutex runLock_;
  int nextItem_ = 0;
  int finishedWorkers_ = 0;
  int successCount_ = 0;
  int itemsDone_ = 0;
  int unfetched_ = 0;
  std::string packageText_;

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> paused_{false};
  mutable std::mutex pauseMutex_;
  std::condition_variable pauseChanged_;
  int pausedWorkers_ = 0;
};

}  // namespace run
