#pragma once
// The open-platform applications the program may sign requests with. The key list on the
// configuration server holds each app key and app secret scrambled; the pool holds them restored,
// in key-list order. It is filled once at start-up and only read afterwards (no locking needed).
// The app secret is never logged or printed.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/Client.h"

namespace platform_api {

// Shared with whoever prepares the key list.
inline constexpr int kScrambleParameter = 3;

struct ApiCredential {
  std::string appKey;     // 7 characters; last segment of the request path
  std::string appSecret;  // 10 characters; signing key, never sent
};

using CredentialPool = std::vector<ApiCredential>;

// Restoring with parameter n: the app key turns left by n - 1 places (last 8 - n characters, then
// the first n - 1), the app secret by n places (last 10 - n, then the first n). Values of another
// length are cut and joined by the same formulas.
std::string RestoreAppKey(std::string_view stored, int n = kScrambleParameter);
std::string RestoreAppSecret(std::string_view stored, int n = kScrambleParameter);
// The inverse, used by the offline sandbox to publish a key list.
std::string ScrambleAppKey(std::string_view appKey, int n = kScrambleParameter);
std::string ScrambleAppSecret(std::string_view appSecret, int n = kScrambleParameter);

// Fills a pool from the bytes of a key-list document: the root's child elements in order, each
// with the attributes "appkey" and "appsecret" (a missing attribute reads as empty). An unreadable
// or empty body gives an empty pool.
CredentialPool PoolFromKeyList(std::string_view bytes);

// The request for the key list: configServerBase + "/logo.xml", fetched as an XML-HTTP request.
net::Request KeyListRequest(const std::string& configServerBase, std::stop_token stop = {});

// A warning for the log (GBK, without its line end) when the key list would come over plain http
// from another machine, where anyone on the way can read the secrets it carries; empty otherwise
// (https, or the sandbox on this machine).
std::string KeyListInClearWarning(const std::string& configServerBase);
// The pool from the outcome of that request; empty when the server was unreachable, the request
// was stopped or the document holds no entry. `failure`, when given, receives why the pool is
// empty (GBK, short), or is cleared.
CredentialPool PoolFromAnswer(const net::FetchResult& answer, std::string* failure = nullptr);

// KeyListRequest and PoolFromAnswer, waiting on the calling thread.
CredentialPool LoadCredentialPool(net::Client& client, const std::string& configServerBase,
                                  std::stop_token stop = {}, std::string* failure = nullptr);

}  // namespace platform_api
