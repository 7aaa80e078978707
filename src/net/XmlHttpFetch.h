#pragma once
// XmlHttpFetch: one synchronous HTTP request on the calling thread, bounded by its own
// time-outs (resolve, connect, send, receive). Returns the body of any answer, empty bytes when
// the request failed. Used for the key list at start-up.

#include <string>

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

std::string XmlHttpFetch(const std::string& url, const XmlHttpOptions& options = {});

}  // namespace net
