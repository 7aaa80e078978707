#pragma once
// Picture downloads: GET with HTTP/1.0 and "Accept: */*", never from a cache, asking the server to
// keep the connection for the next picture ("Connection: Keep-Alive"), following up to five
// redirects. Returns the body of any answer up to the picture limit (net/RequestPolicy.h); empty
// when no connection or request could be made, the answer had no body or was too large, or
// `stop` cancelled the download. A download that failed on the way is tried again.
//
// The client's time-out bounds the whole download, and an answer that drips slower than the
// low-speed limit ends sooner.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

std::string HttpGetBytes(Client& client, const std::string& url, std::stop_token stop = {});
// The same download with its whole outcome: the body as above, why it failed, or kCancelled when
// `stop` cancelled it.
FetchResult HttpGetBytesResult(Client& client, const std::string& url, std::stop_token stop = {});

}  // namespace net
