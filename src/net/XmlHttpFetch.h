#pragma once
// XmlHttpFetch: one HTTP request through the program's network client, waited for on the calling
// thread and bounded by its own time-outs (resolve, connect, send, receive). Returns the body of
// any answer, empty bytes when the request failed or `stop` cancelled it (XmlHttpFetchResult says
// why). Used for the key list at start-up.
//
// The request carries the user agent "Mozilla/4.0 (compatible)" and, in this order, the headers
// "Referrer", "Accept", "Accept-Language", "Content-Type: application/x-www-form-urlencoded" (on
// every method) and "Cookie" when cookies are given. With a time-out of t seconds, resolving and
// connecting may take 2t, the answer ends when no byte moved for t, and the whole request ends
// after 4t at the latest.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

struct XmlHttpOptions {
  std::string method = "GET";
  std::string postData;
  std::string cookies;
  std::string* returnedCookies = nullptr;  // in/out: cookies of the answer are appended
  std::string proxy;
  int timeoutSeconds = 0;  // 0 means 15 seconds
  std::string proxyUser;
  std::string proxyPassword;
  std::string referrer;  // empty: the request address
};

std::string XmlHttpFetch(Client& client, const std::string& url, const XmlHttpOptions& options = {},
                         std::stop_token stop = {});
FetchResult XmlHttpFetchResult(Client& client, const std::string& url,
                               const XmlHttpOptions& options = {}, std::stop_token stop = {});

}  // namespace net
