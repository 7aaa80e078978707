/*
 * HostOf, PathOf and PortOf split an address and are checked against a table. The host is
 * lower-cased, and its port text is kept as written when asked for. The path defaults to "/". The
 * port defaults to 80, is taken from the leading digits after the colon, and is 0 when no digits
 * follow.
 */
#include "net/Url.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct AddressCase {
  const char* url;
  const char* host;
  const char* hostWithPort;
  const char* path;
  int port;
};

TEST(UrlTest, SplitsAddressesIntoHostPathAndPort) {
  const AddressCase cases[] = {
      {"http://www.Example.COM/a/b", "www.example.com", "www.example.com", "/a/b", 80},
      {"http://Shop.Example.com:8080/a?b=c", "shop.example.com", "shop.example.com:8080", "/a?b=c",
       8080},
      {"http://example.com", "example.com", "example.com", "/", 80},
      {"http://example.com/", "example.com", "example.com", "/", 80},
      {"example.com/x/y.htm?p=1", "example.com", "example.com", "/x/y.htm?p=1", 80},
      {"shop1.localhost:8964", "shop1.localhost", "shop1.localhost:8964", "/", 8964},
      {"http://h:/x", "h", "h:", "/x", 0},
      {"http://h:12ab/x", "h", "h:12ab", "/x", 12},
      // Only "http://" is understood: another scheme's name is taken for the host.
      {"https://secure.example.com/p", "https", "https:", "//secure.example.com/p", 0},
      {"HTTP://Upper.example.com/p", "http", "http:", "//Upper.example.com/p", 0},
      {"http://a.com/?next=http://b.com/c", "a.com", "a.com", "/?next=http://b.com/c", 80},
  };
  // SCOPED_TRACE names the failing address, since one loop checks all four functions.
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(HostOf(c.url), c.host);
    EXPECT_EQ(HostOf(c.url, true), c.hostWithPort);
    EXPECT_EQ(PathOf(c.url), c.path);
    EXPECT_EQ(PortOf(c.url), c.port);
  }
}

}  // namespace
}  // namespace net
