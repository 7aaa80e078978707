#include "net/WebFetch.h"

#include <memory>
#include <utility>

#include "base/Text.h"
#include "net/CurlSupport.h"
#include "net/Url.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char kAcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
// A header block the size of this buffer or larger is not handed back (nor read for cookies).
constexpr std::size_t kHeaderBufferSize = 2048;

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The address the connection uses. "http://" addresses are split as the URL routines say, so the
// host is lower-cased and a missing port means 80; "https://" addresses are taken as they are.
std::string ConnectionUrl(const std::string& url) {
  if (url.size() >= 8 && base::ToLowerAscii(url.substr(0, 8)) == "https://") {
    return detail::EscapeForRequest(url);
  }
  int port = PortOf(url);
  if (port == 0) port = 80;
  return "http://" + HostOf(url) + ":" + std::to_string(port) +
         detail::EscapeForRequest(PathOf(url));
}

// What the header text of a request depends on.
struct RequestShape {
  const std::string& url;
  bool post;
  const std::string& postData;
  const std::string& extraHeaders;
};

// Header text of the request: the caller's lines, then the default lines the caller left out.
std::string RequestHeaderText(const RequestShape& ex) {
  std::string headers = ex.extraHeaders;
  if (!detail::ContainsNoCase(headers, "Accept: ")) headers += kAcceptLine;
  if (!detail::ContainsNoCase(headers, "Referer: ")) {
    headers += "Referer: " + detail::OneLine(ex.url) + "\r\n";
  }
  if (!detail::ContainsNoCase(headers, "Accept-Language: "))
    headers += "Accept-Language: zh-cn\r\n";
  // The body's "Content-Length" line is the transport's own (it goes out right after these
  // lines): a line of ours would also go out on the GET that follows a redirect, announcing a body
  // that never comes.
  if (ex.post && !ex.postData.empty()) {
    if (headers.find("Content-Type: ") == std::string::npos) headers += kFormType;
  }
  return headers;
}

}  // namespace

FetchResult WebFetchResult(Client& client, const std::string& url, const WebFetchOptions& options,
                           std::stop_token stop) {
  FetchResult failed;
  std::string verb = base::ToUpperAscii(options.method);
  if (!verb.empty() && verb != "GET" && verb != "POST") {
    failed.message = "only GET and POST are carried out";
    return failed;
  }
  const bool post = verb == "POST";

  auto transfer = std::make_unique<detail::Transfer>();
  if (!transfer->Ready()) {
    failed.message = "no transfer could be prepared";
    return failed;
  }
  CURL* h = transfer->handle.get();

  const std::string target = ConnectionUrl(url);
  detail::SetAddress(h, target, transfer->resolve);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  const int seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : client.TimeoutSeconds();
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(seconds) * 1000L);

  std::string proxy = WithoutSpaces(options.proxy.empty() ? client.Proxy() : options.proxy);
  if (!proxy.empty() && base::StartsWith(target, "http://")) {
    curl_easy_setopt(h, CURLOPT_PROXY, ("http://" + proxy).c_str());
  }
  // Credentials are offered only with a user name; a blank one counts as none.
  if (!IsBlank(options.userName)) {
    curl_easy_setopt(h, CURLOPT_USERNAME, options.userName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD,
                     IsBlank(options.password) ? "" : options.password.c_str());
  }

  if (!base::Trim(options.cookies).empty()) {
    curl_easy_setopt(h, CURLOPT_COOKIE, options.cookies.c_str());
  }
  transfer->useCookieStore = options.useCookieStore;

  const std::string headerText =
      RequestHeaderText({url, post, options.postData, options.extraHeaders});
  for (std::size_t start = 0; start < headerText.size();) {
    std::size_t end = headerText.find("\r\n", start);
    if (end == std::string::npos) end = headerText.size();
    if (end > start) transfer->requestHeaders.Append(headerText.substr(start, end - start));
    start = end + 2;
  }
  if (post) {
    transfer->postData = options.postData;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, transfer->postData.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer->postData.size()));
    // The transport adds "Content-Length" (also "0" for an empty body) and, for an empty body,
    // would add a Content-Type line that is not ours.
    transfer->requestHeaders.Append("Expect:");
    if (options.postData.empty()) transfer->requestHeaders.Append("Content-Type:");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer->requestHeaders.get());

  FetchResult result = client.Perform(std::move(transfer), std::move(stop));
  if (result.Ok()) {
    const bool fits = result.headers.size() < kHeaderBufferSize;
    if (options.returnedHeaders) *options.returnedHeaders = fits ? result.headers : std::string();
    if (options.returnedCookies) {
      options.returnedCookies->clear();
      if (fits && result.headers.find("Set-Cookie:") != std::string::npos) {
        detail::AppendSetCookies(result.headers, *options.returnedCookies);
      }
    }
  }
  return result;
}

std::string WebFetch(Client& client, const std::string& url, const WebFetchOptions& options,
                     std::stop_token stop) {
  FetchResult result = WebFetchResult(client, url, options, std::move(stop));
  return result.Ok() ? std::move(result.body) : std::string();
}

}  // namespace net
