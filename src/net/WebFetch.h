#pragma once
// WebFetch: one HTTP request on a thread of its own; the caller waits at most the time-out.
// Returns the response body as bytes, or empty bytes on any failure or time-out. Shows and logs
// nothing; the caller decides what to report. Safe to call from several threads at once.
// "http://" addresses are split with HostOf, PortOf and PathOf (so the host is lower-cased);
// "https://" addresses are carried out as well, with the peer's certificate verified. The status
// is not examined (an error page is a body like any other) and redirects are followed.

#include <functional>
#include <string>

namespace net {

struct WebFetchOptions {
  std::string method = "GET";              // only GET and POST are carried out (any letter case)
  std::string postData;                    // body for POST
  std::string cookies;                     // Cookie header value, "a=1; b=2"
  std::string* returnedCookies = nullptr;  // out: cookies the answer sets, only on success
  std::string proxy;                       // host:port, used for http only
  int timeoutSeconds = 0;                  // 0: the process-wide default (90 s unless set)
  bool pumpMessages = false;               // keep the front end's events serviced while waiting
  std::string extraHeaders;                // extra header lines, each ending in "\r\n"
  std::string userName;
  std::string password;
  std::string* returnedHeaders = nullptr;  // out: raw response header block, only on success
  bool useSystemCookieStore = false;       // keep the process cookie store on and fill it
};

std::string WebFetch(const std::string& url, const WebFetchOptions& options = {});

// Time-out used when a call passes 0 (the [NET] timeout_seconds setting). Values <= 0 restore 90.
void SetDefaultTimeoutSeconds(int seconds);
int DefaultTimeoutSeconds();

// A front end may register a callback that processes its pending events; WebFetch calls it while
// waiting when pumpMessages is set, every few milliseconds, on the waiting thread. The callback
// returns true when it processed any event; the wait then starts its full time-out afresh, so
// steady event traffic lengthens the wait. An empty function removes the pump.
void SetMessagePump(std::function<bool()> pump);

// Worker threads of WebFetch still running, counting those of requests that timed out and whose
// transfer is being aborted. A front end may wait for 0 (briefly) before the process ends.
int RunningFetchWorkers();

}  // namespace net
