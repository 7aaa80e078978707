#pragma once
// Picture downloads: GET with HTTP/1.0 and "Accept: */*", never from a cache. Returns the body of
// any answer, whatever its size; empty only when no connection or request could be made or the
// answer had no body.

#include <string>

namespace net {

std::string HttpGetBytes(const std::string& url);

}  // namespace net
