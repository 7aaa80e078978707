/*
 * Builds and runs key-list style requests. PrepareXmlHttp sets the escaped address, user agent,
 * HTTP/1.1, the method and body, and a fixed header list. XmlHttpFetch hands a kXmlHttp request to
 * FetchUrl and keeps the body only when the result is Ok.
 */
#include "net/XmlHttpFetch.h"

#include <memory>
#include <utility>

#include "base/Text.h"
#include "net/CurlSupport.h"

namespace net {
namespace {

// This client does not pose as a browser.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible)";
constexpr char kAccept[] =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

}  // namespace

std::unique_ptr<detail::Transfer> detail::PrepareXmlHttp(const Request& request,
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
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);

  // The method goes out as the caller wrote it; an empty one is a GET.
  const std::string method = request.method.empty() ? "GET" : request.method;
  // A body goes out when postData is non-empty or the method is exactly "POST" (case-sensitive),
  // so a GET with data takes the last branch.
  const bool sendsBody = !request.postData.empty() || method == "POST";
  if (method == "GET" && !sendsBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (base::ToUpperAscii(method) == "HEAD" && !sendsBody) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    if (sendsBody) {
      // libcurl keeps the POSTFIELDS pointer without copying, so the body is held in the transfer,
      // which outlives this function.
      transfer->postData = request.postData;
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, transfer->postData.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer->postData.size()));
    }
    // Setting POSTFIELDS already makes libcurl send POST, so only other verbs, such as "PUT" with
    // a body or "DELETE" without one, need writing in.
    if (method != "POST" || !sendsBody) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Request headers, in this order, on every request.
  CurlList& headers = transfer->requestHeaders;
  headers.Append("Referrer: " + OneLine(request.referrer.empty() ? request.url : request.referrer));
  headers.Append(std::string("Accept: ") + kAccept);
  headers.Append("Accept-Language: zh-cn");
  headers.Append("Content-Type: application/x-www-form-urlencoded");
  // An empty "Expect:" stops libcurl adding its own, so a larger body goes out without waiting for
  // a 100 Continue.
  headers.Append("Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  return transfer;
}

std::string XmlHttpFetch(Client& client, const std::string& url, std::stop_token stop) {
  FetchResult result = detail::FetchUrl(client, RequestKind::kXmlHttp, url, std::move(stop));
  return result.Ok() ? std::move(result.body) : std::string();
}

}  // namespace net
