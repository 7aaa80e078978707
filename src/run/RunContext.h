#pragma once
// What the item worker and the picture steps take from the run they belong to.

#include <functional>
#include <string>
#include <vector>

#include "run/OutputTarget.h"
#include "run/RunSettings.h"

namespace run {

class MainPictureNames;

using FetchFunction = std::function<std::string(const std::string& url)>;

struct RunContext {
  int total = 0;  // rows of the run, for the "第：n/total" of the log lines
  OutputTarget target;
  const RunSettings* settings = nullptr;
  MainPictureNames* pictureNames = nullptr;
  // Appends one OperationLog line; the message (GBK, ending in "\r\n") gets its DateTimeText there.
  std::function<void(const std::string& message)> log;
  // A check point: waits while the run is paused; false once a stop was requested.
  std::function<bool()> checkPoint;
  // True once a stop was requested; never waits. A stop cancels the download in flight, so an
  // empty picture right after a stop is no answer at all.
  std::function<bool()> stopRequested;
  bool Stopped() const { return stopRequested && stopRequested(); }
  // Picture downloads (net::HttpGetBytes in a real run).
  FetchFunction fetchPicture;
  // When set, the path of every picture file written is added to it (the worker's own list for the
  // product it works on, for the run journal).
  std::vector<std::string>* picturesWritten = nullptr;
  void PictureWritten(const std::string& path) const {
    if (picturesWritten != nullptr) picturesWritten->push_back(path);
  }
};

}  // namespace run
