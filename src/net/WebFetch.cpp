#include "net/WebFetch.h"

#include <memory>
#include <utility>

#include "base/Text.h"
#include "net/CurlSupport.h"
#include "net/RequestPolicy.h"
#include "net/Url.h"

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char kAcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded\r\n";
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
  bool referer;
};

// Header text of the request: the caller's lines, then the default lines the caller left out.
std::string RequestHeaderText(const RequestShape& ex) {
  std::string headers = ex.extraHeaders;
  if (!detail::ContainsNoCase(headers, "Accept: ")) headers += kAcceptLine;
  if (ex.referer && !detail::ContainsNoCase(headers, "Referer: ")) {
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

std::unique_ptr<detail::Transfer> detail::PreparePage(const Request& request,
                                                      const ClientSettings& client,
                                                      std::string& failure) {
  const std::string verb = base::ToUpperAscii(request.method);
  if (!verb.empty() && verb != "GET" && verb != "POST") {
    failure = "only GET and POST are carried out";
    return nullptr;
  }
  const bool post = verb == "POST";

  auto transfer =
      std::make_unique<Transfer>(request.kind, client.SecondsFor(request), client.caFile);
  if (!transfer->Ready()) {
    failure = "no transfer could be prepared";
    return nullptr;
  }
  CURL* h = transfer->handle.get();

  const std::string target = ConnectionUrl(request.url);
  SetAddress(h, target, transfer->resolve);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);

  const std::string headerText =
      RequestHeaderText({request.url, post, request.postData, request.extraHeaders,
                         PolicyOf(request.kind).sendsReferer});
  for (std::size_t start = 0; start < headerText.size();) {
    std::size_t end = headerText.find("\r\n", start);
    if (end == std::string::npos) end = headerText.size();
    if (end > start) transfer->requestHeaders.Append(headerText.substr(start, end - start));
    start = end + 2;
  }
  if (post) {
    transfer->postData = request.postData;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, transfer->postData.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer->postData.size()));
    // The transport adds "Content-Length" (also "0" for an empty body) and, for an empty body,
    // would add a Content-Type line that is not ours.
    transfer->requestHeaders.Append("Expect:");
    if (request.postData.empty()) transfer->requestHeaders.Append("Content-Type:");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer->requestHeaders.get());
  return transfer;
}

std::string WebFetch(Client& client, const std::string& url, std::stop_token stop) {
  FetchResult result = WebFetchResult(client, url, std::move(stop));
  return result.Ok() ? std::move(result.body) : std::string();
}

FetchResult WebFetchResult(Client& client, const std::string& url, std::stop_token stop) {
  return detail::FetchUrl(client, RequestKind::kPage, url, std::move(stop));
}

}  // namespace net
