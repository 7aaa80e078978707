#pragma once
// One GET with libcurl as the sandbox's hostile-answer tests need it: a cap on the announced size,
// a client that stops reading after so many bytes, a time-out, redirects followed or not, and
// https verified against the sandbox's own CA (the peer and its name are always verified). The
// host of the address is resolved to 127.0.0.1 (or the address given) for its port, so names such
// as other.localhost never leave the machine.

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sandboxtest {

struct GetOptions {
  std::string caFile;          // https: the CA to trust (the sandbox's CaFile())
  curl_off_t maxFileSize = 0;  // CURLOPT_MAXFILESIZE_LARGE; 0: none
  std::size_t stopAfter = 0;   // the client stops reading once it holds this many bytes; 0: never
  long timeoutMs = 10000;      // the whole transfer
  long followRedirects = 0;    // how many redirects to follow; 0: none
  std::string resolveTo = "127.0.0.1";  // where the address's host is taken to be

  GetOptions& ResolveTo(std::string address) {
    resolveTo = std::move(address);
    return *this;
  }

  GetOptions& Trust(std::string ca) {
    caFile = std::move(ca);
    return *this;
  }
  GetOptions& Cap(curl_off_t bytes) {
    maxFileSize = bytes;
    return *this;
  }
  GetOptions& StopAfter(std::size_t bytes) {
    stopAfter = bytes;
    return *this;
  }
  GetOptions& TimeoutMs(long ms) {
    timeoutMs = ms;
    return *this;
  }
  GetOptions& Follow(long redirects) {
    followRedirects = redirects;
    return *this;
  }
};

struct Received {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;  // every header line received, as sent
  std::string body;

  // The value of the last header of that name (compared without regard to case); empty if none.
  std::string Header(std::string_view name) const {
    std::string value;
    std::size_t start = 0;
    while (start < headers.size()) {
      std::size_t end = headers.find("\r\n", start);
      if (end == std::string::npos) end = headers.size();
      const std::string_view line(headers.data() + start, end - start);
      const std::size_t colon = line.find(':');
      if (colon == name.size() && colon != std::string_view::npos) {
        bool same = true;
        for (std::size_t i = 0; i < colon && same; ++i) same = (line[i] | 0x20) == (name[i] | 0x20);
        if (same) {
          std::string_view rest = line.substr(colon + 1);
          while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
          value = std::string(rest);
        }
      }
      start = end + 2;
    }
    return value;
  }
};

namespace detail {

struct Sink {
  std::string* body;
  std::size_t stopAfter;
};

inline size_t WriteBody(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<Sink*>(userdata);
  sink->body->append(data, size * count);
  if (sink->stopAfter != 0 && sink->body->size() >= sink->stopAfter) return 0;  // stop reading
  return size * count;
}

inline size_t WriteHeader(char* data, size_t size, size_t count, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size * count);
  return size * count;
}

}  // namespace detail

inline Received Get(const std::string& url, const GetOptions& options = {}) {
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  Received received;
  CURL* curl = started ? curl_easy_init() : nullptr;
  if (curl == nullptr) {
    received.code = CURLE_FAILED_INIT;
    return received;
  }
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t portStart = url.find(':', hostStart) + 1;
  const std::string port = url.substr(portStart, url.find('/', portStart) - portStart);
  curl_slist* resolve = curl_slist_append(
      nullptr,
      (url.substr(hostStart, portStart - 1 - hostStart) + ":" + port + ":" + options.resolveTo)
          .c_str());
  detail::Sink sink{&received.body, options.stopAfter};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
  if (options.maxFileSize > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, options.maxFileSize);
  if (options.followRedirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.followRedirects);
  }
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &detail::WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &detail::WriteHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received.headers);
  received.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &received.status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(resolve);
  return received;
}

}  // namespace sandboxtest
