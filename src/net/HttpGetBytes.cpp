#include "net/HttpGetBytes.h"

#include <memory>
#include <utility>

#include "net/CurlSupport.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

}  // namespace

std::string HttpGetBytes(Client& client, const std::string& url, std::stop_token stop) {
  auto transfer = std::make_unique<detail::Transfer>();
  if (!transfer->Ready()) return {};
  CURL* h = transfer->handle.get();

  detail::SetAddress(h, detail::EscapeForRequest(url), transfer->resolve);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);

  transfer->requestHeaders.Append("Accept: */*");
  transfer->requestHeaders.Append("Pragma: no-cache");
  transfer->requestHeaders.Append("Cache-Control: no-cache");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer->requestHeaders.get());

  const long seconds = client.TimeoutSeconds();
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);

  // Whatever arrived is kept: a server that closes early still leaves the bytes it sent.
  // A cancelled request carries no body.
  return std::move(client.Perform(std::move(transfer), std::move(stop)).body);
}

}  // namespace net
