#include "net/XmlHttpFetch.h"

#include "base/Text.h"
#include "net/CurlSupport.h"

namespace net {
namespace {

// This client does not pose as a browser.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible)";
constexpr char kAccept[] =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr int kDefaultTimeoutSeconds = 15;

}  // namespace

std::string XmlHttpFetch(const std::string& url, const XmlHttpOptions& options) {
  std::string body;
  detail::EasyHandle handle = detail::NewEasyHandle(&body);
  if (!handle) return {};
  CURL* h = handle.get();

  detail::CurlList resolve;
  detail::SetAddress(h, detail::EscapeForRequest(url), resolve);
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
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.postData.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(options.postData.size()));
    }
    if (method != "POST" || !sendsBody) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Request headers, in this order, on every request.
  detail::CurlList headers;
  headers.Append("Referrer: " + detail::OneLine(options.referrer.empty() ? url : options.referrer));
  headers.Append(std::string("Accept: ") + kAccept);
  headers.Append("Accept-Language: zh-cn");
  headers.Append("Content-Type: application/x-www-form-urlencoded");
  if (!options.cookies.empty()) headers.Append("Cookie: " + options.cookies);
  headers.Append("Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  // Resolving plus connecting is bounded by one time-out; sending and receiving each by another:
  // the transfer ends when no byte moved for that long, and at the latest after all four.
  long seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultTimeoutSeconds;
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 2 * seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 4 * seconds);

  detail::HeaderBlock answerHeaders;
  answerHeaders.Attach(h);
  if (curl_easy_perform(h) != CURLE_OK) return {};

  if (options.returnedCookies) {
    const std::string& block = answerHeaders.Text();
    if (block.find("Set-Cookie") != std::string::npos) {
      detail::AppendSetCookies(block, *options.returnedCookies);
    }
  }
  return body;
}

}  // namespace net
