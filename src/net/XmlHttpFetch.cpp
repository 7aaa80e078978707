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
constexpr int kOwnDefaultSeconds = 15;  // this client keeps its own default

}  // namespace

FetchResult XmlHttpFetchResult(Client& client, const std::string& url,
                               const XmlHttpOptions& options, std::stop_token stop) {
  auto transfer = std::make_unique<detail::Transfer>();
  if (!transfer->Ready()) {
    FetchResult failed;
    failed.message = "no transfer could be prepared";
    return failed;
  }
  CURL* h = transfer->handle.get();

  detail::SetAddress(h, detail::EscapeForRequest(url), transfer->resolve);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);

  if (!options.proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());
    if (!options.proxyUser.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
    }
  }

  // The method goes out as the caller wrote it; an empty one is a GET.
  std::string method = options.method.empty() ? "GET" : options.method;
  bool sendsBody = !options.postData.empty() || method == "POST";
  if (method == "GET" && !sendsBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (base::ToUpperAscii(method) == "HEAD" && !sendsBody) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    if (sendsBody) {
      transfer->postData = options.postData;
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, transfer->postData.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer->postData.size()));
    }
    if (method != "POST" || !sendsBody) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Request headers, in this order, on every request.
  detail::CurlList& headers = transfer->requestHeaders;
  headers.Append("Referrer: " + detail::OneLine(options.referrer.empty() ? url : options.referrer));
  headers.Append(std::string("Accept: ") + kAccept);
  headers.Append("Accept-Language: zh-cn");
  headers.Append("Content-Type: application/x-www-form-urlencoded");
  if (!options.cookies.empty()) headers.Append("Cookie: " + options.cookies);
  headers.Append("Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  // Resolving plus connecting is bounded by one time-out; sending and receiving each by another:
  // the transfer ends when no byte moved for that long, and at the latest after all four.
  long seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : kOwnDefaultSeconds;
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 2 * seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 4 * seconds);

  FetchResult result = client.Perform(std::move(transfer), std::move(stop));
  if (result.Ok() && options.returnedCookies &&
      result.headers.find("Set-Cookie") != std::string::npos) {
    detail::AppendSetCookies(result.headers, *options.returnedCookies);
  }
  return result;
}

std::string XmlHttpFetch(Client& client, const std::string& url, const XmlHttpOptions& options,
                         std::stop_token stop) {
  FetchResult result = XmlHttpFetchResult(client, url, options, std::move(stop));
  return result.Ok() ? std::move(result.body) : std::string();
}

}  // namespace net
