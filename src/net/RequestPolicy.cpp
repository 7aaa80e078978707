/*
 * Turns each request kind into its limits and decides on retries. PolicyOf gives the per-kind
 * settings, WorthRetrying judges a finished result, and RetryDelay spaces the retries with
 * growing, jittered waits.
 */
#include "net/RequestPolicy.h"

#include <algorithm>
#include <random>

namespace net {

RequestPolicy PolicyOf(RequestKind kind) {
  // Values follow RequestPolicy's field order: answer limit, follows redirects, sends Referer,
  // tries in all (three for every kind).
  switch (kind) {
    case RequestKind::kPage:
      return {kPageLimit, true, true, 3};
    case RequestKind::kGateway:
      // The address carries the app key and the signature: it goes to the gateway and nowhere else.
      return {kGatewayAnswerLimit, false, false, 3};
    case RequestKind::kXmlHttp:
      return {kKeyListLimit, false, false, 3};
    case RequestKind::kPicture:
      return {kPictureLimit, true, false, 3};
  }
  return {};
}

bool WorthRetrying(const FetchResult& result) {
  switch (result.error) {
    case FetchError::kTimeout:
    case FetchError::kRefused:
    case FetchError::kResolve:
    case FetchError::kReset:
      return true;
    case FetchError::kNone:
      return result.status >= 500;
    default:
      return false;
  }
}

std::chrono::milliseconds RetryDelay(int nextTry, std::chrono::milliseconds first,
                                     std::chrono::milliseconds longest) {
  std::chrono::milliseconds delay = first;
  // With first 500 ms and nextTry 4, the loop doubles twice, to 2000 ms; the cap applies, then 0
  // to 1000 ms are taken off.
  for (int n = 2; n < nextTry && delay < longest; ++n) delay *= 2;
  delay = std::min(delay, longest);
  thread_local std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<long long> share(0, delay.count() / 2);
  return delay - std::chrono::milliseconds(share(random));
}

}  // namespace net
