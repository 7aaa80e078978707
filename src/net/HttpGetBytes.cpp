#include "net/HttpGetBytes.h"

#include "net/CurlSupport.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

}  // namespace

std::string HttpGetBytes(const std::string& url) {
  std::string body;
  detail::EasyHandle handle = detail::NewEasyHandle(&body);
  if (!handle) return {};
  CURL* h = handle.get();

  detail::CurlList resolve;
  detail::SetAddress(h, detail::EscapeForRequest(url), resolve);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);

  detail::CurlList headers;
  headers.Append("Accept: */*");
  headers.Append("Pragma: no-cache");
  headers.Append("Cache-Control: no-cache");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);

  // Whatever arrived is kept: a server that closes early still leaves the bytes it sent.
  curl_easy_perform(h);
  return body;
}

}  // namespace net
