#pragma once
// What the item worker and the picture steps take from the run they belong to.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/Client.h"
#include "run/OutputTarget.h"
#include "run/RunSettings.h"

namespace run {

class MainPictureNames;

// One request of a run, waited for, with its whole outcome. A stop of `stop` cancels it, also
// while it is in flight, and it then ends as net::FetchError::kCancelled.
using FetchFunction = std::function<net::FetchResult(const std::string& url, std::stop_token stop)>;

// Whether the run's stop cancelled the request: what came of it is no answer at all.
inline bool Cancelled(const net::FetchResult& result) {
  return result.error == net::FetchError::kCancelled;
}

// Whether the bytes start as a JPEG, PNG, GIF or WebP file does.
bool LooksLikePicture(std::string_view bytes);

// Why a picture download gives no picture (GBK, for a log line): the request failed, the server
// answered with an error status, or the body is not a picture. Empty when it is one.
std::string PictureFailure(const net::FetchResult& result);

struct RunContext {
  int total = 0;  // rows of the run, for the "第：n/total" of the log lines
  OutputTarget target;
  const RunSettings* settings = nullptr;
  MainPictureNames* pictureNames = nullptr;
  // Appends one OperationLog line; the message (GBK, ending in "\r\n") gets its DateTimeText there.
  std::function<void(const std::string& message)> log;
  // A check point: waits while the run is paused; false once a stop was requested.
  std::function<bool()> checkPoint;
  // The run's stop; it cancels the downloads in flight.
  std::stop_token stop;
  // Picture downloads (the client's picture requests in a real run).
  FetchFunction fetchPicture;
  // The bytes of one picture download; empty when it gave no picture (see PictureFailure, whose
  // text goes to `failure` when given); none when the run's stop cancelled it.
  std::optional<std::string> FetchPicture(const std::string& url,
                                          std::string* failure = nullptr) const {
    net::FetchResult result = fetchPicture(url, stop);
    if (Cancelled(result)) return std::nullopt;
    std::string why = PictureFailure(result);
    if (failure != nullptr) *failure = why;
    if (!why.empty()) return std::string();
    return std::move(result.body);
  }
  // When set, the path of every picture file written is added to it (the worker's own list for the
  // product it works on, for the run journal).
  std::vector<std::string>* picturesWritten = nullptr;
  void PictureWritten(const std::string& path) const {
    if (picturesWritten != nullptr) picturesWritten->push_back(path);
  }
};

}  // namespace run
