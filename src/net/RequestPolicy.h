#pragma once
// What the client allows each kind of request, decided here and nowhere else: how large an answer
// may grow, how long a request may take, whether redirects are followed, whether the address goes
// out as a Referer, and how often a request that failed on the way is tried again.

#include <chrono>
#include <cstddef>

#include "net/Client.h"

namespace net {

// The largest answer body of each kind; a larger one ends its transfer as FetchError::kTooLarge.
// Five workers may each hold an answer as large as its limit at once.
inline constexpr std::size_t kGatewayAnswerLimit = 2u << 20;  // a product's answer: some 100 KB
inline constexpr std::size_t kKeyListLimit = 2u << 20;        // the key list: a few KB
inline constexpr std::size_t kPageLimit = 10u << 20;          // a listing or product page
inline constexpr std::size_t kPictureLimit = 20u << 20;       // one picture

// A transfer that moves fewer than kLowSpeedBytes a second for kLowSpeedSeconds ends as a time-out,
// whatever its deadline: a real picture host never drips that slowly.
inline constexpr long kLowSpeedBytes = 1024;
inline constexpr long kLowSpeedSeconds = 15;

// Redirects followed by pages and pictures (http and https only); the gateway and the key list
// follow none.
inline constexpr long kMaxRedirects = 5;

struct RequestPolicy {
  std::size_t answerLimit = 0;
  bool followsRedirects = false;
  bool sendsReferer = false;  // pages only: "Referer: " with the address, as a browser does
  int tries = 1;              // tries in all for a failure worth retrying (see WorthRetrying)
};

RequestPolicy PolicyOf(RequestKind kind);

// A failure on the way that another try may mend: a time-out, no connection, an unknown host, a
// connection that broke, or a server error (status 500 and up).
bool WorthRetrying(const FetchResult& result);

// The wait before try number `nextTry` (2, 3, ...): `first`, doubled for each try after the second
// and at most `longest`, then reduced by up to half at random, so that the five workers of a run do
// not come back in step.
std::chrono::milliseconds RetryDelay(int nextTry, std::chrono::milliseconds first,
                                     std::chrono::milliseconds longest);

}  // namespace net
