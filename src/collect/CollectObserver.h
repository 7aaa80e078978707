#pragma once
// How link collection reports to a front end. Every call is handed to the executor the front end
// gave the collector, from the collector's own threads (the first fetch's and the scanners'), in
// the order the events happened: a window gives a poster to its own thread, a command line a
// queue of its own. A front end must not block in a callback and must not wait for a ScanHandle
// there; calling Stop is allowed.

#include <cstddef>
#include <string>

namespace collect {

struct ScanEnd {
  bool stopped = false;       // Stop came before everything was read
  std::size_t rowsAdded = 0;  // rows this AddToList appended to the item list
  // Why the address itself could not be read (GBK: the network's reason and the address); empty
  // when its page came.
  std::string unreachable;
};

class CollectObserver {
 public:
  virtual ~CollectObserver() = default;
  // One OperationLog line (GBK): DateTimeText, the message (two spaces first), "\r\n".
  virtual void OnLogLine(const std::string& line) = 0;
  // `count` rows were appended to the item list at index `first` (0-based, at the moment they
  // were appended).
  virtual void OnRowsAppended(std::size_t /*first*/, std::size_t /*count*/) {}
  // Everything one AddToList started has ended: the single product was looked at, or the listing
  // scan has read its pages or was stopped. The last call of that AddToList.
  virtual void OnScanEnded(const ScanEnd& /*end*/) {}
};

}  // namespace collect
