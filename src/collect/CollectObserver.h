#pragma once
// How link collection reports to a front end. Every call comes from the collector's delivery
// thread, one at a time, in the order the events happened: never from the thread that called
// AddToList and never from a scanner thread, which hand their events over and go on. A front end
// must not block in a callback (a window re-posts each call to its own thread) and must not wait
// for a ScanHandle there; calling Stop is allowed.

#include <cstddef>
#include <string>

namespace collect {

struct ScanEnd {
  bool stopped = false;       // Stop came before everything was read
  std::size_t rowsAdded = 0;  // rows this AddToList appended to the item list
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
