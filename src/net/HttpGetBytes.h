#pragma once
// Picture downloads: GET with HTTP/1.0 and "Accept: */*", never from a cache. Returns the body of
// any answer, whatever its size; empty only when no connection or request could be made, the
// answer had no body, or `stop` cancelled the download.
//
// The client's time-out bounds the connection and every stall: a connection that cannot be made
// within it, and an answer that stops moving for that long, end the download. A large picture that
// keeps arriving is not cut.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

std::string HttpGetBytes(Client& client, const std::string& url, std::stop_token stop = {});
// The same download with its whole outcome: the body as above, why it failed, or kCancelled when
// `stop` cancelled it.
FetchResult HttpGetBytesResult(Client& client, const std::string& url, std::stop_token stop = {});

}  // namespace net
