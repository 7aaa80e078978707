#pragma once
// The program's network client. Fetch queues a request from any thread and returns at once; the
// client's own thread drives such requests through one libcurl multi handle, and the completion
// says why a request failed. FetchAndWait instead runs the transfer on the calling thread, through
// that thread's own multi handle. A stop token in the request cancels it, and Shutdown cancels
// everything. The time-out is a setting of the client, so two clients (a test beside the program,
// say) never share it.
//
// The blocking calls built on it (WebFetch, XmlHttpFetch, HttpGetBytes, FetchAndWait) wait on the
// calling thread; they are for worker threads, never for the thread that owns the windows. They
// try a request that failed on the way again as its kind's policy says (net/RequestPolicy.h);
// Fetch tries once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/Executor.h"

namespace net {

// The request time-out when the options file gives none.
inline constexpr int kDefaultTimeoutSeconds = 90;

enum class FetchError {
  kNone,        // an answer came, whatever its status
  kTimeout,     // the time-out ran out (connecting, stalled or in all)
  kRefused,     // no connection could be made
  kResolve,     // the host name is unknown
  kReset,       // the connection broke or closed before the answer was whole
  kTooLarge,    // the answer grew past its kind's limit; nothing of it is kept
  kRedirected,  // the server sent the request elsewhere where its kind follows no redirect
  kCancelled,   // cancelled by the request's stop token or by Shutdown
  kFailed,      // anything else: a bad address, a refused protocol or method, no memory, ...
};

// A short Chinese description of the cause (GBK), fit for a log line; empty for kNone.
std::string FetchErrorText(FetchError error);

struct FetchResult {
  FetchError error = FetchError::kFailed;
  long status = 0;           // status of the final answer; 0 when none came
  std::string body;          // what arrived, also of an answer that broke off
  std::string headers;       // header block of the final answer: status line, lines, empty line
  std::string message;       // the transport's own description when error is not kNone
  int tries = 1;             // how many times the request went out
  long connectionsMade = 0;  // new connections the last try opened (0: it reused one)

  bool Ok() const { return error == FetchError::kNone; }
};

// The kinds of request the program makes. Each has fixed headers of its own (see WebFetch.h,
// XmlHttpFetch.h and HttpGetBytes.h for what goes on the wire) and its own limits
// (net/RequestPolicy.h). Every request ends after the client's time-out at the latest.
enum class RequestKind {
  kPage,     // listing and product pages: GET or POST, redirects followed
  kGateway,  // open-platform answers: as kPage, but no Referer and no redirect
  kXmlHttp,  // the key list: any verb as written, no redirect
  kPicture,  // pictures: GET over HTTP/1.0, redirects followed
};

struct Request {
  RequestKind kind = RequestKind::kPage;
  std::string url;
  std::string method = "GET";  // kPage: GET or POST in any letter case; kPicture: always GET
  std::string postData;        // request body (kPage with POST; kXmlHttp with any verb)
  std::string extraHeaders;    // kPage: header lines, each ending in "\r\n", before the defaults
  std::string referrer;        // kXmlHttp: the "Referrer" header; empty means the address
  int timeoutSeconds = 0;      // 0: the client's time-out
  std::stop_token stop;        // a stop request cancels the request (kCancelled)
  // When given, FetchAndWait asks it of every answer that came: false means the answer was cut
  // off on the way (a document that breaks off), which counts as kReset and is tried again.
  std::function<bool(std::string_view body)> answerWhole;
};

class Client {
 public:
  // Called exactly once per Fetch with the outcome. It runs on the client's thread unless an
  // executor was given, and there it must not block: it hands the result on.
  using Completion = std::function<void(FetchResult result)>;

  Client();
  // Cancels whatever is still queued or in flight and ends the client's thread.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The time-out of requests that give none of their own; <= 0 restores kDefaultTimeoutSeconds.
  void SetTimeoutSeconds(int seconds);
  int TimeoutSeconds() const;
  // A file of trusted certificate authorities (PEM) for https: with OpenSSL besides the system's
  // own (its folder of authorities stays), with Schannel in their place; empty: the system's
  // only. Certificates are always verified.
  void SetCaFile(std::string path);
  // The waits between the tries of a request that failed on the way (see RetryDelay); the
  // defaults are one second doubling up to eight.
  void SetRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

  // Starts the request and returns at once. `done` runs on the client's thread or, when
  // `executor` is given, is handed to it. A request that cannot be made (an unknown method, no
  // handle), one whose stop token is stopped already, and every request after Shutdown complete
  // at once, before Fetch returns.
  void Fetch(Request request, Completion done, base::Executor executor = {});
  // Fetch, waiting on the calling thread for the outcome, tried again after a failure worth
  // retrying as the kind's policy says. The transfer runs on the calling thread itself (its own
  // connections, kept between its requests), so that nothing but its own answer wakes it; a stop
  // of the request or Shutdown cancel it, and the wait before another try, at once.
  FetchResult FetchAndWait(Request request);

  // Cancels every request queued or in flight (each completes as kCancelled) and refuses new ones
  // (they complete as kCancelled at once). True when the client's thread had ended within `limit`.
  bool Shutdown(std::chrono::milliseconds limit);
  // Requests started and not yet completed.
  std::size_t InFlight() const;

 private:
  // One try of FetchAndWait.
  FetchResult FetchOnceAndWait(const Request& request);
  // FetchAndWait through the client's thread, where the calling thread has no multi handle.
  FetchResult FetchThroughClientThread(Request request);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
