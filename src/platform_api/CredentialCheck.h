#pragma once
// Checking one credential: one real offer.get request signed with it, built with BuildOfferRequest
// and fetched like a run's product requests (a page request through the program's network client,
// which WebFetch makes too). The credential is usable when the answer carries a product.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/Executor.h"
#include "net/Client.h"
#include "platform_api/CredentialPool.h"
#include "platform_api/OfferRequest.h"

namespace platform_api {

// The offer a check asks for when the caller names none: one the offline sandbox's catalogue
// always serves (its gateway knows the sandbox's own keys only). Against the real gateway the
// caller names an offer that exists there.
inline constexpr std::string_view kDefaultCheckOfferId = "610000000005";

struct CredentialCheck {
  bool usable = false;
  // GBK: "密钥可用"; else the gateway's own error text (its msg element, as it stands); else why no
  // answer came (the network failure), or that the answer held no product.
  std::string message;
};

// The request a check makes: BuildOfferRequest for `offerId` at `openApiHost` (host[:port]).
net::Request CredentialCheckRequest(const std::string& openApiHost, const ApiCredential& credential,
                                    std::string_view offerId = kDefaultCheckOfferId,
                                    std::stop_token stop = {});
// What an answer to that request says about the credential.
CredentialCheck CredentialCheckOf(const net::FetchResult& answer);

// The check, waiting on the calling thread (never the thread that owns the windows).
CredentialCheck CheckCredential(net::Client& client, const std::string& openApiHost,
                                const ApiCredential& credential,
                                std::string_view offerId = kDefaultCheckOfferId,
                                std::stop_token stop = {});

// The check, returning at once: `done` gets the outcome through `executor` (a window's GUI queue;
// empty: on the client's thread, where it must not block). A stop request ends the check with the
// outcome of a cancelled request.
void CheckCredentialAsync(net::Client& client, const std::string& openApiHost,
                          const ApiCredential& credential, std::string_view offerId,
                          std::function<void(CredentialCheck)> done, base::Executor executor,
                          std::stop_token stop = {});

}  // namespace platform_api
