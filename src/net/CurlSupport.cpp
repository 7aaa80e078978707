#include "net/CurlSupport.h"

#include <algorithm>
#include <mutex>

#include <new>

#include "base/Text.h"
#include "net/RequestPolicy.h"
#include "net/Url.h"

namespace net::detail {

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void CurlList::Append(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
  if (grown) {
    list_.release();
    list_.reset(grown);
  }
}

namespace {

// Returning less than was given ends the transfer (CURLE_WRITE_ERROR).
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  std::string& bytes = sink->bytes;
  const std::size_t n = size * count;
  if (n <= sink->limit - std::min(sink->limit, bytes.size())) {
    try {
      // The buffer doubles as it grows, but never past the limit: an answer that runs on to the
      // limit holds no more than the limit.
      if (bytes.size() + n > bytes.capacity()) {
        bytes.reserve(std::min(sink->limit, std::max(bytes.size() + n, 2 * bytes.capacity())));
      }
      bytes.append(data, n);
      return n;
    } catch (const std::bad_alloc&) {
      // Too large for the memory there is: the same end as past the limit.
    }
  }
  sink->tooLarge = true;
  std::string().swap(bytes);
  return 0;
}

}  // namespace

EasyHandle NewEasyHandle(BodySink* sink) {
  EnsureCurlReady();
  EasyHandle handle(curl_easy_init());
  if (!handle) return handle;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // direct unless a caller names a proxy
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, sink);
  return handle;
}

void ApplyPolicy(CURL* h, RequestKind kind, long seconds, const std::string& caFile) {
  const RequestPolicy policy = PolicyOf(kind);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(policy.answerLimit));
  if (policy.followsRedirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  // One deadline for everything from resolving the name to the last byte, and a floor on the
  // speed that a server dripping its answer cannot stay above for long.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, seconds * 1000L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::min(seconds, kLowSpeedSeconds));
  // Certificates are verified in any case; a file of further authorities adds to the system's.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
}

std::string EscapeForRequest(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || kUnsafe.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

void SetAddress(CURL* handle, const std::string& url, CurlList& resolve) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // What came over https is never sent on over plain http.
  if (base::ToLowerAscii(std::string_view(url).substr(0, 8)) == "https://") {
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  CURLU* parts = curl_url();
  if (!parts) return;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::string name = base::ToLowerAscii(host);
    static constexpr std::string_view kSuffix = ".localhost";
    bool loopback = name == "localhost" ||
                    (name.size() > kSuffix.size() &&
                     name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
    if (loopback) {
      resolve.Append(name + ":" + port + ":127.0.0.1");
      curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
    }
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parts);
}

void HeaderBlock::Attach(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HeaderBlock::OnHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
}

size_t HeaderBlock::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* block = static_cast<HeaderBlock*>(self);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") block->text_.clear();
  block->text_.append(line);
  return size * count;
}

std::string OneLine(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return base::ToLowerAscii(text).find(base::ToLowerAscii(needle)) != std::string::npos;
}

FetchResult FetchUrl(Client& client, RequestKind kind, const std::string& url,
                     std::stop_token stop) {
  Request request;
  request.kind = kind;
  request.url = url;
  request.stop = std::move(stop);
  return client.FetchAndWait(std::move(request));
}

Transfer::Transfer(RequestKind requestKind, long seconds, const std::string& caFile)
    : kind(requestKind), handle(NewEasyHandle(&body)) {
  if (!handle) return;
  body.limit = PolicyOf(kind).answerLimit;
  answerHeaders.Attach(handle.get());
  curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, errorText);
  ApplyPolicy(handle.get(), kind, seconds, caFile);
}

}  // namespace net::detail
