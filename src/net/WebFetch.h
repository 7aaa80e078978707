#pragma once
// WebFetch: one page request (RequestKind::kPage) through the program's network client, waited for
// on the calling thread, tried again after a failure on the way (net/RequestPolicy.h). Returns the
// response body as bytes, or empty bytes on any failure, time-out or stop. Shows and logs nothing;
// the caller decides what to report (WebFetchResult gives the whole FetchResult). Gateway requests
// (RequestKind::kGateway) go out the same way, but without the Referer line and following no
// redirect.
//
// On the wire: "http://" addresses are split with HostOf, PortOf and PathOf (so the host is
// lower-cased); "https://" addresses are carried out as well, with the peer's certificate
// verified. The user agent is "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"; after the
// request's extra header lines come the default Accept line, "Referer: " with the address and
// "Accept-Language: zh-cn", each unless the extra lines carry one already (any letter case). A
// POST with a body says "Content-Type: application/x-www-form-urlencoded" unless the extra lines
// give a type. Only GET and POST are carried out. The status is not examined (an error page is a
// body like any other); up to five redirects are followed, over http and https only.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

std::string WebFetch(Client& client, const std::string& url, std::stop_token stop = {});
// The same request with its whole outcome: why it failed, or kCancelled when `stop` cancelled it.
FetchResult WebFetchResult(Client& client, const std::string& url, std::stop_token stop = {});

}  // namespace net
