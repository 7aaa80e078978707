#include "net/HttpGetBytes.h"

#include <memory>
#include <utility>

#include "net/CurlSupport.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

}  // namespace

std::unique_ptr<detail::Transfer> detail::PreparePicture(const Request& request,
                                                         const ClientSettings& client,
                                                         std::string& failure) {
  auto transfer =
      std::make_unique<Transfer>(request.kind, client.SecondsFor(request), client.caFile);
  if (!transfer->Ready()) {
    failure = "no transfer could be prepared";
    return nullptr;
  }
  CURL* h = transfer->handle.get();

  SetAddress(h, EscapeForRequest(request.url), transfer->resolve);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);

  transfer->requestHeaders.Append("Accept: */*");
  transfer->requestHeaders.Append("Pragma: no-cache");
  transfer->requestHeaders.Append("Cache-Control: no-cache");
  // An HTTP/1.0 connection is closed after its answer unless asked to stay: the worker's next
  // picture from the same host goes over it, without a new connection (and TLS handshake).
  transfer->requestHeaders.Append("Connection: Keep-Alive");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer->requestHeaders.get());
  return transfer;
}

std::string HttpGetBytes(Client& client, const std::string& url, std::stop_token stop) {
  // Whatever arrived is kept: a server that closes early still leaves the bytes it sent.
  // A cancelled request carries no body.
  return std::move(HttpGetBytesResult(client, url, std::move(stop)).body);
}

FetchResult HttpGetBytesResult(Client& client, const std::string& url, std::stop_token stop) {
  return detail::FetchUrl(client, RequestKind::kPicture, url, std::move(stop));
}

}  // namespace net
