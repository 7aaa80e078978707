#pragma once
// The listing scanner: five threads share one page cursor, each takes the next page number,
// fetches that listing page, recognises its layout and appends one row per product link. Progress
// goes to the log; the last page to finish writes the completion line.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collect/CollectionInput.h"
#include "items/ItemList.h"

namespace collect {

// Fixed for the whole scan; each scan holds its own copy.
struct ScanParameters {
  CollectionMode mode = CollectionMode::kShop;  // kShop or kList
  std::string shopHost;                         // host[:port] of the typed address
  int listKind = 0;                             // list mode: 1 scid, 2 catId, 3 whole address
  std::string listKey;
  int pageTotal = 0;
  std::string marketItemPage;  // see PageRecogniser
};

// Address of listing page n (from 1) of the scan.
std::string PageAddress(const ScanParameters& parameters, int pageNumber);

constexpr int kScannerThreads = 5;

// One running scan. The item list, fetcher and log must outlive it; the destructor waits for the
// threads.
class ListingScan {
 public:
  ListingScan(ScanParameters parameters, items::ItemList& list, PageFetcher fetch, LogSink log);
  ~ListingScan();
  ListingScan(const ListingScan&) = delete;
  ListingScan& operator=(const ListingScan&) = delete;

  // Starts the five threads (thread numbers 1 to 5). Called once.
  void Start();
  // Blocks until every thread has left its loop.
  void Wait() const;
  bool Ended() const;

 private:
  void Run(int threadNumber);
  void Log(const std::string& message) const;

  const ScanParameters parameters_;
  items::ItemList& list_;
  const PageFetcher fetch_;
  const LogSink log_;

  mutable std::mutex mutex_;  // guards the page cursor, the finished counts and `ended_`
  mutable std::condition_variable endedChanged_;
  int pagesTaken_ = 0;
  int pagesFinished_ = 0;
  int threadsEnded_ = 0;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

// What a front end keeps of a scan to learn when it has ended. A default handle (no scan was
// started) has ended already.
class ScanHandle {
 public:
  ScanHandle() = default;
  explicit ScanHandle(std::shared_ptr<const ListingScan> scan) : scan_(std::move(scan)) {}

  bool Started() const { return scan_ != nullptr; }
  bool Ended() const { return !scan_ || scan_->Ended(); }
  void Wait() const {
    if (scan_) scan_->Wait();
  }

 private:
  std::shared_ptr<const ListingScan> scan_;
};

}  // namespace collect
