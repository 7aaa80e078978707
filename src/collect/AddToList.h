#pragma once
// "添加到列表": reads the collection mode and the address, adds a single product to the item list
// or works out the listing pages of a shop or category and scans them, off the caller's thread.
// Every failure is a log line; the item list is left as it was.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/Executor.h"
#include "collect/CollectObserver.h"
#include "collect/CollectionInput.h"
#include "collect/ListingScanner.h"
#include "items/ItemList.h"
#include "net/Addresses.h"
#include "net/Client.h"

namespace collect {

// Kind and key of a category list address. Kind 0 (and an empty key) when nothing is recognised.
struct ListAddress {
  int kind = 0;
  std::string key;
};
ListAddress RecogniseListAddress(std::string_view address);

// What a front end keeps of one AddToList: whether it has ended, a wait for its end, and a stop.
// A default handle (nothing was started) has ended already.
class ScanHandle {
 public:
  struct State;  // shared with the collector

  ScanHandle() = default;
  explicit ScanHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool Started() const { return state_ != nullptr; }
  // True once everything the AddToList started has ended and its OnScanEnded was delivered.
  bool Ended() const;
  // Blocks until Ended(). Must not be called where the executor runs the observer calls (from a
  // callback, or on a window's thread that the calls are posted to).
  void Wait() const;
  // Stops this AddToList only; it still ends with OnScanEnded.
  void Stop() const;

 private:
  std::shared_ptr<State> state_;
};

class Collector {
 public:
  // `list` and `client` must outlive the collector; `observer` may be null. Every observer call is
  // handed to `executor`, from the collector's threads, in the order the events happened; the
  // observer must outlive whatever the executor still holds. An empty `fetch` uses WebFetch
  // through the client.
  Collector(items::ItemList& list, net::Addresses addresses, net::Client& client,
            CollectObserver* observer, base::Executor executor, PageFetcher fetch = {});
  // Stops what this collector started and waits for its threads (requests in flight are
  // cancelled, so this takes well under a second). Events already handed to the executor stay
  // with it.
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Reads the mode and the address on the caller's thread and returns at once; the fetches and
  // the scan run on threads of the collector. With the mode unset or a blank address nothing
  // starts and no event follows.
  ScanHandle AddToList(const CollectionInput& input);
  // "只采集新宝贝": later AddToList calls leave out the products whose offer ID is in `ids` and
  // end with a log line saying how many they left out. Null: nothing is left out.
  void SetKnownOffers(std::shared_ptr<const std::unordered_set<std::string>> ids);
  // Stops everything this collector started; each AddToList still ends with OnScanEnded.
  void Stop();

 private:
  struct Activity;

  void Log(const std::string& message) const;
  void Report(base::Task task) const;  // to the executor, when there is an observer
  void Collect(CollectionMode mode, const std::string& address, Activity& activity);
  // The first page of an address, as text; none after a stop or when it could not be read (logged,
  // and noted in the activity).
  std::optional<std::string> FirstPage(const std::string& address, Activity& activity);
  void AddSingle(const std::string& address, Activity& activity);
  void AddShop(const std::string& address, Activity& activity);
  void AddList(const std::string& address, Activity& activity);
  void Scan(ScanParameters parameters, const std::string& pages, Activity& activity);

  items::ItemList& list_;
  const net::Addresses addresses_;
  PageFetcher fetch_;
  PageResultFetcher fetchFirst_;  // the first page of an address
  CollectObserver* const observer_;
  std::mutex activitiesMutex_;
  std::shared_ptr<const std::unordered_set<std::string>> knownOffers_;  // with activitiesMutex_
  std::vector<std::shared_ptr<Activity>> activities_;
  const base::Executor executor_;
};

}  // namespace collect
