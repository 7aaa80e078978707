#pragma once
// Pieces the three HTTP clients share on top of libcurl. Internal to the net library.

#include <curl/curl.h>

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/Client.h"

namespace net::detail {

// Initialises libcurl for the process once; safe to call from any thread.
void EnsureCurlReady();

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// A header or resolve list; Append keeps the list when curl cannot grow it.
class CurlList {
 public:
  void Append(const std::string& line);
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, ListDeleter> list_;
};

// Where a transfer collects its answer body: at most `limit` bytes. A body that would grow past
// it, or that cannot get the memory, ends the transfer with `tooLarge` set and nothing kept.
struct BodySink {
  std::string bytes;
  std::size_t limit = 0;
  bool tooLarge = false;
};

// A fresh easy handle with the settings every client wants: no signals, no proxy taken from the
// environment, only http and https (also on redirects), no redirect followed, and the body
// collected into `sink`.
EasyHandle NewEasyHandle(BodySink* sink);

// Gives the handle what the kind's policy and the client allow (net/RequestPolicy.h): the answer
// limit, the deadline of `seconds` for the whole request, the low-speed limit, redirects and the
// certificate authorities of `caFile` (none: the system's only).
void ApplyPolicy(CURL* handle, RequestKind kind, long seconds, const std::string& caFile);

// Percent-encodes the bytes a request line cannot carry as they are: controls, space, bytes from
// 0x7F up (GBK text stays GBK, byte for byte) and " < > \ ^ ` { | }. Everything else, "%" included,
// is kept, so an address that is already encoded passes unchanged.
std::string EscapeForRequest(std::string_view url);

// Gives the handle its address (already escaped); a redirect from an https address may lead to
// https addresses only. Names under "localhost" are loopback by
// definition, but the host resolver of the system may not know "shop1.localhost": when the address
// names such a host, it is pinned to 127.0.0.1 in `resolve`, which must outlive the transfer.
void SetAddress(CURL* handle, const std::string& url, CurlList& resolve);

// Collects the header block of the final answer: the status line and every header line with
// their "\r\n", ending with the empty line. A new status line (a redirect or an interim answer)
// starts the block afresh.
class HeaderBlock {
 public:
  void Attach(CURL* handle);
  const std::string& Text() const { return text_; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  std::string text_;
};

// The text without line breaks, fit to be a header value (an address taken from a page may carry
// one).
std::string OneLine(std::string text);

// True when `needle` occurs in `text`, ASCII letters compared without regard to case.
bool ContainsNoCase(std::string_view text, std::string_view needle);

// One request prepared for the client: the easy handle together with the buffers and lists it
// points to, so that they live exactly as long as the transfer. The handle already writes the body
// into `body` and the answer's header block into `answerHeaders`, and has the kind's policy;
// Ready() is false when no handle could be made.
struct Transfer {
  Transfer(RequestKind kind, long seconds, const std::string& caFile);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  bool Ready() const { return handle != nullptr; }

  RequestKind kind;
  BodySink body;
  HeaderBlock answerHeaders;
  CurlList requestHeaders;
  CurlList resolve;
  std::string postData;                  // the body of a POST, referred to by the handle
  char errorText[CURL_ERROR_SIZE] = {};  // the transport's description of a failure
  EasyHandle handle;                     // declared last: cleaned up first
};

// A plain request of the given kind to `url`, waited for: the blocking calls' shared step.
FetchResult FetchUrl(Client& client, RequestKind kind, const std::string& url,
                     std::stop_token stop);

// What a request is prepared with besides itself: the client's settings.
struct ClientSettings {
  int timeoutSeconds = kDefaultTimeoutSeconds;
  std::string caFile;
  // The request's own time-out, else the client's.
  long SecondsFor(const Request& request) const {
    return request.timeoutSeconds > 0 ? request.timeoutSeconds : timeoutSeconds;
  }
};

// The transfer of one request of each kind, ready for the multi handle; null when the request
// cannot be made, with the reason in `failure`. kPage and kGateway share PreparePage.
std::unique_ptr<Transfer> PreparePage(const Request& request, const ClientSettings& client,
                                      std::string& failure);
std::unique_ptr<Transfer> PrepareXmlHttp(const Request& request, const ClientSettings& client,
                                         std::string& failure);
std::unique_ptr<Transfer> PreparePicture(const Request& request, const ClientSettings& client,
                                         std::string& failure);

}  // namespace net::detail
