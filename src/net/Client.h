#pragma once
// The program's network client: one thread drives every HTTP transfer of the program through one
// libcurl multi handle. Requests are queued from any thread and complete with a FetchResult that
// says why a request failed; a request can be cancelled, and a stop token cancels the requests of
// whoever holds it. The time-out, the proxy and the cookie store are settings of the client, so two
// clients (a test beside the program, say) never share them.
//
// The blocking calls built on it (WebFetch, XmlHttpFetch, HttpGetBytes) wait on the calling thread;
// a front end calls them from its worker threads, never from the thread that owns its windows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace net {

namespace detail {
struct Transfer;
}

// The request time-out when the options file gives none.
inline constexpr int kDefaultTimeoutSeconds = 90;

enum class FetchError {
  kNone,       // an answer came, whatever its status
  kTimeout,    // the time-out ran out (connecting, stalled or in all)
  kRefused,    // no connection could be made
  kResolve,    // the host name is unknown
  kReset,      // the connection broke or closed before the answer was whole
  kCancelled,  // cancelled by a stop token, Cancel or Shutdown
  kFailed,     // anything else: a bad address, a refused protocol, no memory, ...
};

// A short Chinese description of the cause (GBK), fit for a log line; empty for kNone.
std::string FetchErrorText(FetchError error);

struct FetchResult {
  FetchError error = FetchError::kFailed;
  long status = 0;      // status of the final answer; 0 when none came
  std::string body;     // what arrived, also of an answer that broke off
  std::string headers;  // header block of the final answer: status line, lines, empty line
  std::string message;  // the transport's own description when error is not kNone

  bool Ok() const { return error == FetchError::kNone; }
};

class Client {
 public:
  using RequestId = std::uint64_t;
  // Called once per started request, on the client's thread; it must not block.
  using Completion = std::function<void(FetchResult result)>;

  Client();
  // Cancels whatever is still queued or in flight and ends the client's thread.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The time-out of requests that give none of their own; <= 0 restores kDefaultTimeoutSeconds.
  void SetTimeoutSeconds(int seconds);
  int TimeoutSeconds() const;
  // host:port of an HTTP proxy for page requests that name none; empty: direct.
  void SetProxy(std::string hostPort);
  std::string Proxy() const;

  // Cancels every request queued or in flight (each completes as kCancelled) and refuses new ones
  // (they complete as kCancelled at once). True when the client's thread had ended within `limit`.
  bool Shutdown(std::chrono::milliseconds limit);
  // Requests started and not yet completed.
  std::size_t InFlight() const;

  // Internal to the net library: hands a prepared transfer to the client's thread. `done` is
  // called exactly once, on that thread (at once on the caller's thread when the client is shut
  // down).
  RequestId Start(std::unique_ptr<detail::Transfer> transfer, Completion done);
  // The request completes as kCancelled unless it has completed already. Never blocks.
  void Cancel(RequestId id);
  // Starts the transfer and waits for its end; a stop request on `stop` cancels it.
  FetchResult Perform(std::unique_ptr<detail::Transfer> transfer, std::stop_token stop = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
