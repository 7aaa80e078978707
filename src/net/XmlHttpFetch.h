#pragma once
// XmlHttpFetch: one key-list style request (RequestKind::kXmlHttp) through the program's network
// client, waited for on the calling thread and bounded by its own time-outs (resolve, connect,
// send, receive). Returns the body of any answer, empty bytes when the request failed or `stop`
// cancelled it (Client::FetchAndWait with a kXmlHttp request says why).
//
// The request carries the user agent "Mozilla/4.0 (compatible)" and, in this order, the headers
// "Referrer", "Accept", "Accept-Language" and "Content-Type: application/x-www-form-urlencoded"
// (on every method). With a time-out of t seconds (15 unless the request gives one), resolving
// and connecting may take 2t, the answer ends when no byte moved for t, and the whole request ends
// after 4t at the latest.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

std::string XmlHttpFetch(Client& client, const std::string& url, std::stop_token stop = {});

}  // namespace net
