/*
 * Checks RunState, the shared hand-out of rows to worker threads. Reset loads rows and clears
 * every counter, and TakeNextItem gives out each 1-based row number once, until the rows run out
 * or a stop is requested. WorkerFinished reports true only to the last of kWorkerCount callers.
 * Pause and stop are driven from a second thread, with WaitUntil polling PausedWorkers so the test
 * knows the worker is inside the wait before it acts.
 */
#include "run/RunState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace run {
namespace {

// Row i gets id "i" and title "ti", so Rows(2) is {"1","t1"},{"2","t2"} and Rows(0) is empty.
std::vector<RunRow> Rows(int count) {
  std::vector<RunRow> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "t" + std::to_string(i)});
  return rows;
}

TEST(RunStateTest, EveryItemIsHandedOutOnceAcrossWorkers) {
  RunState state;
  state.Reset(Rows(500));
  std::mutex mutex;
  std::vector<int> taken;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkerCount; ++w) {
    workers.emplace_back([&] {
      while (auto item = state.TakeNextItem()) {
        // Each call counts a success and appends its text: 500 calls of the three-byte line give
        // successCount 500 and 1500 bytes of package text.
        state.AddPackageLine("x\r\n");
        std::lock_guard lock(mutex);
        taken.push_back(*item);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::sort(taken.begin(), taken.end());
  ASSERT_EQ(taken.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(taken[i], i + 1);
  EXPECT_EQ(state.Counters().successCount, 500);
  EXPECT_EQ(state.PackageText().size(), 1500u);
  EXPECT_FALSE(state.TakeNextItem().has_value());
}

TEST(RunStateTest, OnlyTheFifthFinishedWorkerIsTheLast) {
  RunState state;
  state.Reset(Rows(0));
  // The first kWorkerCount - 1 calls report false and only the last reports true, even with no
  // rows at all.
  for (int w = 1; w < kWorkerCount; ++w) EXPECT_FALSE(state.WorkerFinished());
  EXPECT_TRUE(state.WorkerFinished());
}

TEST(RunStateTest, PausedWorkersWaitUntilContinue) {
  RunState state;
  state.Reset(Rows(3));
  state.SetPaused(true);
  std::atomic<bool> passed{false};
  std::thread worker([&] {
    EXPECT_TRUE(state.WaitWhilePaused());
    passed = true;
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return state.PausedWorkers() == 1; }));
  EXPECT_FALSE(passed);  // it is inside the wait, held
  state.SetPaused(false);
  worker.join();
  EXPECT_TRUE(passed);
}

TEST(RunStateTest, StopWakesPausedWorkersAndEndsTheHandOut) {
  RunState state;
  state.Reset(Rows(3));
  state.SetPaused(true);
  std::thread worker([&] { EXPECT_FALSE(state.WaitWhilePaused()); });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return state.PausedWorkers() == 1; }));
  state.RequestStop();
  worker.join();
  EXPECT_EQ(state.PausedWorkers(), 0);
  EXPECT_FALSE(state.Paused());
  // Rows remain after the stop, yet none are handed out.
  EXPECT_FALSE(state.TakeNextItem().has_value());
}

TEST(RunStateTest, ResetStartsFromZero) {
  RunState state;
  state.Reset(Rows(2));
  ASSERT_TRUE(state.TakeNextItem());
  state.AddPackageLine("line\r\n");
  state.ItemDone();
  state.RequestStop();
  for (int w = 0; w < kWorkerCount; ++w) state.WorkerFinished();

  // Reset also clears the stop flag and the finished-worker count, so WorkerFinished is false
  // again for the first caller.
  state.Reset(Rows(4));
  const RunCounters counters = state.Counters();
  EXPECT_EQ(counters.total, 4);
  EXPECT_EQ(counters.handedOut, 0);
  EXPECT_EQ(counters.itemsDone, 0);
  EXPECT_EQ(counters.successCount, 0);
  EXPECT_EQ(state.PackageText(), "");
  EXPECT_FALSE(state.StopRequested());
  EXPECT_EQ(state.TakeNextItem(), 1);
  EXPECT_EQ(state.Row(1).id, "1");
  EXPECT_FALSE(state.WorkerFinished());
}

}  // namespace
}  // namespace run
