#pragma once
// XmlHttpFetch: one key-list style request (RequestKind::kXmlHttp) through the program's network
// client, waited for on the calling thread and tried again after a failure on the way. Returns the
// body of any answer, empty bytes when the request failed or `stop` cancelled it
// (Client::FetchAndWait with a kXmlHttp request says why). A redirect is not followed: it is a
// failure that names the new address, since the answer carries secrets.
//
// The request carries the user agent "Mozilla/4.0 (compatible)" and, in this order, the headers
// "Referrer", "Accept", "Accept-Language" and "Content-Type: application/x-www-form-urlencoded"
// (on every method). The client's time-out bounds the whole request.

#include <stop_token>
#include <string>

#include "net/Client.h"

namespace net {

std::string XmlHttpFetch(Client& client, const std::string& url, std::stop_token stop = {});

}  // namespace net
