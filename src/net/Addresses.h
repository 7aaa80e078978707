#pragma once
// The built-in addresses, read from the [ADDRESS] section of the options file. The defaults of
// config_server and open_api_host point at the offline sandbox on 127.0.0.1:8964 so that the
// program works out of the box; a real user changes them in the options file.

#include <string>
#include <vector>

namespace net {

struct Addresses {
  std::string configServer = "http://127.0.0.1:8964";  // key list at configServer + "/logo.xml"
  std::string openApiHost = "127.0.0.1:8964";          // host[:port] of the open-platform gateway
  // Product-detail hosts of the wholesale site and of the Tmall marketplace; a shop address on one
  // of them is refused.
  std::vector<std::string> detailHosts = {"detail.1688.com", "detail.tmall.com"};
  // A Taobao product page up to and including its ID key.
  std::string marketItemPage = "http://item.taobao.com/item.htm?id=";
  std::string helpPage = "http://127.0.0.1:8964/help.htm";
  std::string supportChat = "http://127.0.0.1:8964/chat.htm";
  std::string sampleShop = "http://shop1.localhost:8964/";
};

}  // namespace net
