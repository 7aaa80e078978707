#include "base/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "support/WaitUntil.h"

namespace {

using std::chrono::milliseconds;

// What the queue's thread did, in order: task numbers, and -1 for each end of a batch.
class Journal {
 public:
  void Add(int entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<int> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> entries_;
};

// Every task runs once, in posting order, each inside a batch that ends with the hook; Flush
// returns only once the hook of the last batch has run. With and without a gathering time.
TEST(SerialQueue, RunsTasksInOrderInBatchesThatEndWithTheHook) {
  for (const milliseconds gather : {milliseconds(0), milliseconds(25)}) {
    SCOPED_TRACE(gather.count());
    Journal journal;
    {
      base::SerialQueue queue([&] { journal.Add(-1); }, gather);
      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      // The first task holds the thread, so the next ones queue up behind it.
      queue.Post([&, released] {
        released.wait();
        journal.Add(0);
      });
      for (int i = 1; i <= 50; ++i) queue.Post([&, i] { journal.Add(i); });
      release.set_value();
      queue.Flush();
      const std::vector<int> entries = journal.Entries();
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries.back(), -1);  // Flush waited for the hook
      std::vector<int> tasks;
      int batches = 0;
      for (int entry : entries) {
        if (entry == -1) {
          ++batches;
        } else {
          tasks.push_back(entry);
        }
      }
      std::vector<int> expected;
      for (int i = 0; i <= 50; ++i) expected.push_back(i);
      EXPECT_EQ(tasks, expected);
      // The 50 tasks queued behind the first one ran together, not one batch each.
      EXPECT_LE(batches, 3);
      queue.Post([&] { journal.Add(51); });
    }
    // The destructor ran what was still queued, and closed its batch.
    const std::vector<int> entries = journal.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], 51);
    EXPECT_EQ(entries.back(), -1);
  }
}

// A post after a quiet spell runs without waiting for anything, and Flush never waits out a long
// gathering time.
TEST(SerialQueue, GatheringNeverDelaysTheFirstPostOrAFlush) {
  base::SerialQueue queue({}, std::chrono::seconds(30));
  std::atomic<int> ran{0};
  queue.Post([&] { ++ran; });
  // Well before the 30 s gathering time.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ran.load() == 1; }, std::chrono::seconds(5)));

  // The thread now gathers; this post waits for it, or for a Flush.
  queue.Post([&] { ++ran; });
  auto flushed = std::async(std::launch::async, [&] { queue.Flush(); });
  EXPECT_EQ(flushed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
