#pragma once
// Picture downloads: GET with HTTP/1.0 and "Accept: */*", never from a cache. Returns the body of
// any answer, whatever its size; empty only when no connection or request could be made or the
// answer had no body.
//
// A connection that cannot be made within kConnectTimeoutSeconds, and an answer that stops moving
// for kStalledSeconds, end the download, so a paused or stopped run never waits on one picture
// for long.

#include <string>

namespace net {

inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kStalledSeconds = 60;

std::string HttpGetBytes(const std::string& url);

}  // namespace net
