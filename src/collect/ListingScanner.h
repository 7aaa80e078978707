#pragma once
// The listing scanner: five threads share one page cursor, each takes the next page number,
// fetches that listing page, recognises its layout and appends one row per product link. Progress
// goes to the log; the last page to finish writes the completion line. A scan can be stopped.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "collect/CollectionInput.h"
#include "items/ItemList.h"

namespace collect {

// Fixed for the whole scan; each scan holds its own copy.
struct ScanParameters {
  CollectionMode mode = CollectionMode::kShop;  // kShop or kList
  std::string shopHost;                         // host[:port] of the typed address
  std::string scheme = "http://";               // of the typed address: "http://" or "https://"
  int listKind = 0;                             // list mode: 1 scid, 2 catId, 3 whole address
  std::string listKey;
  int pageTotal = 0;
  std::string marketItemPage;  // see PageRecogniser
  // Offer IDs to leave out ("只采集新宝贝"); null: none.
  std::shared_ptr<const std::unordered_set<std::string>> skipIds;
};

// Address of listing page n (from 1) of the scan.
std::string PageAddress(const ScanParameters& parameters, int pageNumber);

constexpr int kScannerThreads = 5;

// Where a scan reports: log lines and blocks of appended rows, from the scanner threads. Each
// function hands its event on without waiting.
struct ScanReports {
  std::function<void(const std::string& line)> log;
  std::function<void(std::size_t first, std::size_t count)> appended;
};

// One running scan. The item list must outlive it; the destructor waits for the threads.
class ListingScan {
 public:
  ListingScan(ScanParameters parameters, items::ItemList& list, PageFetcher fetch,
              ScanReports reports, std::stop_token stop);
  ~ListingScan();
  ListingScan(const ListingScan&) = delete;
  ListingScan& operator=(const ListingScan&) = delete;

  // Starts the five threads (thread numbers 1 to 5). Called once.
  void Start();
  // Blocks until every thread has left its loop. A stop request makes each thread leave before
  // its next page; a page being fetched is cancelled through the fetcher's stop token.
  void Wait() const;
  // Rows the scan appended so far.
  std::size_t RowsAdded() const;
  // Rows left out because their offer ID is among the parameters' skipIds.
  std::size_t RowsSkipped() const;

 private:
  void Run(int threadNumber);
  void Log(const std::string& message) const;

  const ScanParameters parameters_;
  items::ItemList& list_;
  const PageFetcher fetch_;
  const ScanReports reports_;
  const std::stop_token stop_;

  mutable std::mutex mutex_;  // guards the page cursor, the counts and `ended_`
  mutable std::condition_variable endedChanged_;
  int pagesTaken_ = 0;
  int pagesFinished_ = 0;
  int threadsEnded_ = 0;
  std::size_t rowsAdded_ = 0;
  std::size_t rowsSkipped_ = 0;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace collect
