// The sandbox executable as the program meets it: the key list through XmlHttpFetch and the
// credential pool, a signed offer.get request and a shop's listing page through WebFetch.

#include <gtest/gtest.h>

#include <string>

#include "base/CodePage.h"
#include "base/Text.h"
#include "doc/XmlTree.h"
#include "net/WebFetch.h"
#include "platform_api/CredentialPool.h"
#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"

namespace {

TEST(SandboxBinary, ServesKeyListSignedOfferAndListingPage) {
  testsupport::SandboxProcess sandbox;
  net::Client client;
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();

  // The key list loads its three entries in document order.
  const platform_api::CredentialPool pool =
      platform_api::LoadCredentialPool(client, sandbox.BaseUrl());
  ASSERT_EQ(pool.size(), 3u);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    EXPECT_EQ(pool[i].appKey, catalogue.credentials[i].appKey);
    EXPECT_EQ(pool[i].appSecret, catalogue.credentials[i].appSecret);
  }

  // A signed request for an offer of the catalogue is answered with its data.
  const sandbox::Offer& offer = catalogue.offers.front();
  const std::string host = "127.0.0.1:" + std::to_string(sandbox.Port());
  doc::XmlTree answer;
  ASSERT_TRUE(answer.Load(net::WebFetch(
      client,
      platform_api::BuildOfferRequest(host, offer.offerId, pool[1].appKey, pool[1].appSecret))));
  EXPECT_EQ(answer.Text("@1/msg"), "");
  EXPECT_EQ(answer.Text("rsp/Responses/Response/Result/result/toReturn/amount"), offer.amount);
  EXPECT_FALSE(answer.Text("rsp/Responses/Response/Result/result/toReturn/subject").empty());

  // The same request signed with another key's secret is refused with a "msg" answer.
  ASSERT_TRUE(answer.Load(net::WebFetch(
      client,
      platform_api::BuildOfferRequest(host, offer.offerId, pool[1].appKey, pool[0].appSecret))));
  EXPECT_NE(answer.Text("@1/msg"), "");

  // A shop's first listing page carries the count and page-count markers, in GBK.
  const sandbox::Shop& shop = catalogue.shops.front();
  const std::string page =
      base::PageTextOf(net::WebFetch(client, sandbox.HostUrl(shop.host) + "/page/offerlist.htm"));
  EXPECT_EQ(base::Trim(base::ExtractBetween(page, "offer-count\">", base::Gbk("</em>条"))),
            std::to_string(shop.listing.offers.size()));
  EXPECT_NE(page.find(base::Gbk("页")), std::string::npos);
}

TEST(SandboxBinary, UnreachableKeyServerGivesAnEmptyPool) {
  std::string server;
  {
    // A port that was just free: the sandbox has stopped listening there.
    testsupport::SandboxProcess sandbox;
    server = sandbox.BaseUrl();
  }
  net::Client client;
  std::string failure;
  EXPECT_TRUE(platform_api::LoadCredentialPool(client, server, {}, &failure).empty());
  // The cause is named, so a front end can say more than "failed".
  EXPECT_EQ(failure, base::Gbk("无法连接"));
}

}  // namespace
