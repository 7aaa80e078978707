#pragma once
// An in-process stand-in for the open-platform gateway, for run tests that need exact control over
// which request is refused. It reads the app key and the offer ID out of the request address and
// answers from a table; every request is recorded with the thread that made it.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/Client.h"

namespace runtest {

// The outcomes of a run's request as the network client gives them: a whole answer, and a
// request the run's stop cancelled.
inline net::FetchResult Answered(std::string body) {
  net::FetchResult result;
  result.error = net::FetchError::kNone;
  result.status = 200;
  result.body = std::move(body);
  return result;
}
inline net::FetchResult CancelledByStop() {
  net::FetchResult result;
  result.error = net::FetchError::kCancelled;
  return result;
}

class FakeGateway {
 public:
  struct Request {
    std::thread::id thread;
    std::string appKey;
    std::string offerId;
  };

  // Every offer is answered with the title "T<id>" unless told otherwise.
  void RefuseKey(const std::string& appKey) {
    Locked([&] { refusedKeys_.insert(appKey); });
  }
  void RefuseOffer(const std::string& offerId, int times = 1 << 30) {
    Locked([&] { refusals_[offerId] = times; });
  }
  // The next `times` requests for the offer fail on the way, as the client reports a request that
  // failed after all its tries.
  void FailOffer(const std::string& offerId, net::FetchError error, int times = 1) {
    Locked([&] { failures_[offerId] = {error, times}; });
  }
  void AnswerWith(const std::string& offerId, const std::string& body) {
    Locked([&] { bodies_[offerId] = body; });
  }
  void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }
  // Requests after the first `answered` wait in Fetch until Release.
  void HoldAfter(int answered) {
    Locked([&] {
      holdAfter_ = answered;
      arrived_ = 0;
      holding_ = true;
    });
  }
  void Release() {
    Locked([&] { holding_ = false; });
    released_.notify_all();
  }
  // Requests waiting in Fetch.
  int Held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }

  // A request of the run; like the network client, it ends as cancelled when the run's stop came
  // while it was held.
  net::FetchResult Fetch(const std::string& url, const std::stop_token& stop = {}) {
    const std::string appKey = Between(url, "offer.get/", "?");
    const std::string offerId = Between(url, "offerId=", "&");
    std::this_thread::sleep_for(delay_);
    std::unique_lock lock(mutex_);
    if (holding_ && ++arrived_ > holdAfter_) {
      ++held_;
      released_.wait(lock, [&] { return !holding_; });
      --held_;
    }
    requests_.push_back({std::this_thread::get_id(), appKey, offerId});
    if (stop.stop_requested()) return CancelledByStop();
    if (auto it = failures_.find(offerId); it != failures_.end() && it->second.second > 0) {
      --it->second.second;
      net::FetchResult failed;
      failed.error = it->second.first;
      failed.tries = 3;
      return failed;
    }
    return Answered(Body(appKey, offerId));
  }
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  static std::string Answer(const std::string& offer) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
           "<toReturn>" +
           offer + "</toReturn></result></Result></Response></Responses></rsp>";
  }
  static std::string Refusal() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><error_response><code>401</code>"
           "<msg>app key refused</msg></error_response>";
  }

 private:
  // With mutex_ held.
  std::string Body(const std::string& appKey, const std::string& offerId) {
    if (refusedKeys_.contains(appKey)) return Refusal();
    if (auto it = refusals_.find(offerId); it != refusals_.end() && it->second > 0) {
      --it->second;
      return Refusal();
    }
    if (auto it = bodies_.find(offerId); it != bodies_.end()) return it->second;
    return Answer("<subject>T" + offerId + "</subject><amount>1</amount>");
  }
  template <typename F>
  void Locked(F f) {
    std::lock_guard lock(mutex_);
    f();
  }
  static std::string Between(const std::string& text, const std::string& start,
                             const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) return {};
    const std::size_t begin = from + start.size();
    return text.substr(begin, text.find(end, begin) - begin);
  }

  mutable std::mutex mutex_;
  std::set<std::string> refusedKeys_;
  std::map<std::string, int> refusals_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::pair<net::FetchError, int>> failures_;
  std::vector<Request> requests_;
  std::chrono::milliseconds delay_{0};
  std::condition_variable released_;
  bool holding_ = false;
  int holdAfter_ = 0;
  int arrived_ = 0;  // requests since HoldAfter
  int held_ = 0;
};

}  // namespace runtest
