#pragma once
// The stand-in for everything outside the program: the key list, the open-platform gateway, shops
// and category lists (told apart by the Host header), product pages, pictures and the help and chat
// pages, all generated from a deterministic catalogue.

#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}
namespace CLI {
class App;
}

namespace sandbox {

// Path prefix of the open-platform gateway's offer.get; the app key follows it.
inline constexpr std::string_view kGatewayPrefix = "/openapi/param2/1/cn.alibaba.open/offer.get/";

struct ContentOptions {
  // Filled by AddContentFlags from the command line; see the flag help texts.
  std::vector<std::string> refusedKeys;      // app keys the gateway refuses with a "msg" answer
  std::vector<std::string> failingOffers;    // offers the gateway always refuses
  std::vector<std::string> truncatedOffers;  // offers whose answer is cut off mid-document
  std::vector<std::string> emptyOffers;      // offers answered with an empty body
  bool badKeyInList = false;                 // the key list carries one entry the gateway refuses
  int newOffers = 0;  // every shop lists this many of its new offers after its own (0 to 20)
  // The scheme of the addresses the content names (gateway pictures and detailsUrl, listing
  // links): "https" when the server speaks https, set by the server rather than a flag.
  std::string scheme = "http";
};

void AddContentFlags(CLI::App& app, ContentOptions& options);

// Registers the content handlers. Called after the server's own test endpoints are registered, so
// those take precedence. Also installs the server's error handler: a GET whose target holds a
// second "?" (which the HTTP library refuses before reading any header) is served as a
// list.localhost page, and any other empty 404 answer gets the sandbox's 404 page.
void RegisterContentRoutes(httplib::Server& server, const ContentOptions& options);

}  // namespace sandbox
