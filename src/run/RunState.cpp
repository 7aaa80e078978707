/*
 * Shares one run between worker threads: each loops on TakeNextItem, reports through
 * AddPackageLine, ItemDone or ItemUnfetched, and ends with WorkerFinished. Counters and package
 * text sit under runLock_; SetPaused and RequestStop change the flags under pauseMutex_, then wake
 * workers blocked in WaitWhilePaused.
 */
#include "run/RunState.h"

#include <algorithm>
#include <utility>

namespace run {

void RunState::Reset(std::vector<RunRow> rows) {
  Resume(std::move(rows), {}, {}, 0);
}

void RunState::Resume(std::vector<RunRow> rows, std::vector<bool> finished, std::string packageText,
                      int successCount) {
  std::lock_guard lock(runLock_);
  rows_ = std::move(rows);
  total_ = static_cast<int>(rows_.size());
  finished_ = std::move(finished);
  // Pads with false or truncates, so finished_ has one entry per row.
  finished_.resize(rows_.size(), false);
  nextItem_ = 0;
  finishedWorkers_ = 0;
  successCount_ = successCount;
  // Resumed items count as done at once: with finished {true, false, true}, itemsDone_ starts at
  // 2.
  itemsDone_ = static_cast<int>(std::count(finished_.begin(), finished_.end(), true));
  unfetched_ = 0;
  packageText_ = std::move(packageText);
  std::lock_guard pauseLock(pauseMutex_);
  stopRequested_ = false;
  paused_ = false;
}

std::optional<int> RunState::TakeNextItem() {
  std::lock_guard lock(runLock_);
  while (!stopRequested_ && nextItem_ < total_) {
    // The post-increment yields the 1-based number, and skipped items still advance nextItem_:
    // finished {true, false} hands out 2 first.
    if (!finished_[nextItem_++]) return nextItem_;
  }
  return std::nullopt;
}

void RunState::AddPackageLine(std::string_view line) {
  std::lock_guard lock(runLock_);
  packageText_.append(line);
  ++successCount_;
}

void RunState::ItemDone() {
  std::lock_guard lock(runLock_);
  ++itemsDone_;
}

void RunState::ItemUnfetched() {
  std::lock_guard lock(runLock_);
  ++itemsDone_;
  ++unfetched_;
}

bool RunState::WaitWhilePaused() {
  std::unique_lock lock(pauseMutex_);
  ++pausedWorkers_;
  // Also wakes on stop, and the call then returns false.
  pauseChanged_.wait(lock, [&] { return !paused_ || stopRequested_; });
  --pausedWorkers_;
  return !stopRequested_;
}

int RunState::PausedWorkers() const {
  std::lock_guard lock(pauseMutex_);
  return pausedWorkers_;
}

bool RunState::WorkerFinished() {
  std::lock_guard lock(runLock_);
  // With kWorkerCount at 5, only the fifth call returns true.
  return ++finishedWorkers_ == kWorkerCount;
}

void RunState::SetPaused(bool paused) {
  {
    std::lock_guard lock(pauseMutex_);
    paused_ = paused;
  }
  pauseChanged_.notify_all();
}

void RunState::RequestStop() {
  {
    std::lock_guard lock(pauseMutex_);
    stopRequested_ = true;
    paused_ = false;
  }
  pauseChanged_.notify_all();
}

RunCounters RunState::Counters() const {
  std::lock_guard lock(runLock_);
  return RunCounters{total_, nextItem_, itemsDone_, successCount_, unfetched_, finishedWorkers_};
}

std::string RunState::PackageText() const {
  std::lock_guard lock(runLock_);
  return packageText_;
}

}  // namespace run
