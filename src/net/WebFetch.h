#pragma once
// WebFetch: one HTTP request through the program's network client; the caller waits at most the
// time-out. Returns the response body as bytes, or empty bytes on any failure, time-out or stop.
// Shows and logs nothing; the caller decides what to report (WebFetchResult says why a request
// failed). Safe to call from several threads at once; it blocks the calling thread, so a front end
// calls it from a worker thread.
// "http://" addresses are split with HostOf, PortOf and PathOf (so the host is lower-cased);
// "https://" addresses are carried out as well, with the peer's certificate verified. The status
// is not examined (an error page is a body like any other) and redirects are followed.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

struct WebFetchOptions {
  std::string method = "GET";              // only GET and POST are carried out (any letter case)
  std::string postData;                    // body for POST
  std::string cookies;                     // Cookie header value, "a=1; b=2"
  std::string* returnedCookies = nullptr;  // out: cookies the answer sets, only on success
  std::string proxy;                       // host:port, used for http only; empty: the client's
  int timeoutSeconds = 0;                  // 0: the client's time-out
  std::string extraHeaders;                // extra header lines, each ending in "\r\n"
  std::string userName;
  std::string password;
  std::string* returnedHeaders = nullptr;  // out: raw response header block, only on success
  bool useCookieStore = false;             // keep the client's cookie store on and fill it
};

std::string WebFetch(Client& client, const std::string& url, const WebFetchOptions& options = {},
                     std::stop_token stop = {});

// The same request with the whole outcome: the body of a failed request is kept here, the
// header block and the cookies go to the options' out-parameters as WebFetch fills them.
FetchResult WebFetchResult(Client& client, const std::string& url,
                           const WebFetchOptions& options = {}, std::stop_token stop = {});

}  // namespace net
