#pragma once
// The built-in addresses, read from the [ADDRESS] section of the options file. The defaults are
// those of the real marketplace: its open platform's public gateway, its product-detail hosts and
// the Taobao item page. There is no key-list server by default: a user signs with keys of their
// own, or sets config_server. Empty help and support addresses mean the help page shipped with the
// program. Practice mode points every address at the offline practice market instead.

#include <string>
#include <vector>

namespace net {

struct Addresses {
  std::string configServer;  // key list at configServer + "/logo.xml"; empty: none
  // The open-platform gateway: [scheme://]host[:port]; without a scheme https, but for loopback
  // hosts (platform_api::GatewayOrigin).
  std::string openApiHost = "https://gw.open.1688.com";
  // Product-detail hosts of the wholesale site and of the Tmall marketplace; a shop address on one
  // of them is refused.
  std::vector<std::string> detailHosts = {"detail.1688.com", "detail.tmall.com"};
  // A Taobao product page up to and including its ID key.
  std::string marketItemPage = "http://item.taobao.com/item.htm?id=";
  std::string helpPage;     // empty: the shipped help page
  std::string supportChat;  // empty: the shipped help page, opened in the browser
  std::string sampleShop;   // the sample shop's address; empty outside practice
};

}  // namespace net
