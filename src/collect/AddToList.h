#pragma once
// "添加到列表": reads the collection mode and the address, adds a single product to the item list
// or works out the listing pages of a shop or category and starts a scan over them. Every failure
// is a log line; the item list is left as it was.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CollectionInput.h"
#include "collect/ListingScanner.h"
#include "items/ItemList.h"
#include "net/Addresses.h"

namespace collect {

// Kind and key of a category list address. Kind 0 (and an empty key) when nothing is recognised.
struct ListAddress {
  int kind = 0;
  std::string key;
};
ListAddress RecogniseListAddress(std::string_view address);

class Collector {
 public:
  // `list` must outlive the collector. An empty `fetch` uses net::WebFetch.
  Collector(items::ItemList& list, net::Addresses addresses, LogSink log, PageFetcher fetch = {});
  // Waits for the scans this collector started.
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Runs on the caller's thread up to the start of a scan (at most one fetch), then returns. The
  // handle tells when the scan ends; it has ended already when no scan was started.
  ScanHandle AddToList(const CollectionInput& input);

 private:
  void Log(const std::string& message) const;
  void AddSingle(const std::string& address);
  ScanHandle AddShop(const std::string& address);
  ScanHandle AddList(const std::string& address);
  ScanHandle StartScan(ScanParameters parameters, const std::string& pages);

  items::ItemList& list_;
  const net::Addresses addresses_;
  LogSink log_;
  PageFetcher fetch_;
  std::mutex scansMutex_;
  std::vector<std::shared_ptr<ListingScan>> scans_;
};

}  // namespace collect
