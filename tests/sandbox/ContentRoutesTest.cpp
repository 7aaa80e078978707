/*
 * Runs the sandbox content routes in this process on a loopback port and checks each kind of page
 * they serve against TheCatalogue, which is the source of truth for every expected value. Each
 * test builds its own ContentServer, so the options it is given are visible only to that test;
 * requests pick a virtual host through the Host header. Signed gateway answers are walked element
 * by element the way the item worker does, and listing pages are read with the scanner's templates
 * in the scanner's order. Refusals, cut and empty answers, product pages, help pages and pictures
 * get their own tests.
 */
#include "sandbox/ContentRoutes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/CodePage.h"
#include "base/Text.h"
#include "doc/XmlTree.h"
#include "net/Url.h"
#include "platform_api/CredentialPool.h"
#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "support/WaitUntil.h"

namespace {

using sandbox::Catalogue;
using sandbox::Listing;
using sandbox::Offer;
using sandbox::TheCatalogue;

// The content routes on a free loopback port, served from a thread of this process.
class ContentServer {
 public:
  // Routes are registered before binding. Port 0 logic in bind_to_any_port picks a free port, and
  // listening runs on its own thread so the test thread can send requests at once.
  explicit ContentServer(const sandbox::ContentOptions& options = {}) {
    sandbox::RegisterContentRoutes(server_, options);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ContentServer() {
    // A stop before the thread listens would be lost and leave it listening for good.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return server_.is_running(); }));
    server_.stop();
    thread_.join();
  }

  int Port() const { return port_; }
  // The port is part of every authority, so picture addresses the server writes back contain it
  // and comparisons must use the same port.
  std::string Authority(std::string_view host) const {
    return std::string(host) + ":" + std::to_string(port_);
  }

  // GET of `target` (path and query, sent as written) with the Host header host:port.
  httplib::Result Get(std::string_view host, const std::string& target) const {
    // A fresh client per request. URL encoding is turned off so percent sequences and raw query
    // text in the target reach the server exactly as written, not encoded a second time.
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);
    return client.Get(target.c_str(), {{"Host", Authority(host)}});
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::string Gbk(std::string_view utf8) {
  return base::Utf8ToGbk(utf8);
}

// The check reports the missing id before the offer is returned.
const Offer& OfferById(std::string_view id) {
  const Offer* offer = TheCatalogue().FindOffer(id);
  EXPECT_NE(offer, nullptr) << id;
  return *offer;
}

// Path and query of an address built for the gateway on 127.0.0.1:port.
std::string TargetOf(const std::string& address) {
  const std::size_t path = address.find('/', std::string_view("http://").size());
  return address.substr(path);
}

std::string SignedTarget(const ContentServer& server, std::string_view offerId,
                         const sandbox::Credential& credential) {
  return TargetOf(platform_api::BuildOfferRequest(server.Authority("127.0.0.1"), offerId,
                                                  credential.appKey, credential.appSecret));
}

// /logo.xml lists the credentials in scrambled form. With badKeyInList the second entry becomes
// the catalogue's bad credential, and the first and third stay as they are.
TEST(SandboxKeyList, RestoresToTheCatalogueCredentials) {
  const Catalogue& catalogue = TheCatalogue();
  struct Case {
    bool badKeyInList;
    std::vector<sandbox::Credential> expected;
  };
  const Case cases[] = {
      {false, catalogue.credentials},
      {true, {catalogue.credentials[0], catalogue.badCredential, catalogue.credentials[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badKeyInList);
    sandbox::ContentOptions options;
    options.badKeyInList = c.badKeyInList;
    ContentServer server(options);
    const auto res = server.Get("127.0.0.1", "/logo.xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Captures the element name, the stored key and the stored secret; attributes may be empty.
    const boost::regex entry("<(\\w+) appkey=\"([^\"]*)\" appsecret=\"([^\"]*)\"/>");
    std::vector<sandbox::Credential> restored;
    for (boost::sregex_iterator it(res->body.begin(), res->body.end(), entry), end; it != end;
         ++it) {
      const std::string storedKey = (*it)[2];
      const std::string storedSecret = (*it)[3];
      // Every stored key has 7 characters and every secret 10, whatever the restored values are.
      EXPECT_EQ(storedKey.size(), 7u);
      EXPECT_EQ(storedSecret.size(), 10u);
      restored.push_back(
          {platform_api::RestoreAppKey(storedKey), platform_api::RestoreAppSecret(storedSecret)});
      // Stored scrambled, not in the clear.
      EXPECT_NE(storedKey, restored.back().appKey);
      EXPECT_NE(storedSecret, restored.back().appSecret);
    }
    // The list must hold exactly the expected entries, in order.
    ASSERT_EQ(restored.size(), c.expected.size());
    for (std::size_t i = 0; i < restored.size(); ++i) {
      EXPECT_EQ(restored[i].appKey, c.expected[i].appKey) << i;
      EXPECT_EQ(restored[i].appSecret, c.expected[i].appSecret) << i;
    }
  }
}

// Walks an answer the way the item worker does (first element, then remove it) and compares
// every field with the catalogue.
void ExpectAnswerCarries(const std::string& body, const Offer& offer, const std::string& host) {
  doc::XmlTree tree;
  ASSERT_TRUE(tree.Load(body, true, true));
  // A good answer has an empty msg under the root; only refusals fill it.
  EXPECT_EQ(tree.Text("@1/msg"), "");
  const std::string r = "rsp/Responses/Response/Result/result/toReturn/";
  // Text fields are compared with their GBK form, and numeric fields as written.
  EXPECT_EQ(tree.Text(r + "subject"), Gbk(offer.subject));
  EXPECT_EQ(tree.Text(r + "unit"), Gbk(offer.unit));
  EXPECT_EQ(tree.Text(r + "amount"), offer.amount);
  EXPECT_EQ(tree.Text(r + "retailPrice/amount"), offer.retailPrice);
  EXPECT_EQ(tree.Text(r + "productUnitWeight"), offer.productUnitWeight);
  EXPECT_EQ(tree.Text(r + "amountOnSale"), offer.amountOnSale);
  EXPECT_EQ(tree.Text(r + "postCategryId"), offer.postCategryId);
  EXPECT_EQ(tree.Text(r + "sendGoodsId"), offer.sendGoodsId);
  EXPECT_EQ(tree.Text(r + "freightTemplateId"), offer.freightTemplateId);
  EXPECT_EQ(tree.Text(r + "termOfferProcess"), offer.termOfferProcess);
  // The details text embeds picture addresses, so it depends on the host and port.
  EXPECT_EQ(tree.Text(r + "details"), Gbk(sandbox::DetailsAnswerText(offer, host)));

  std::vector<sandbox::Feature> features;
  // Repeated elements are read from the first one and then removed until none is left, which keeps
  // answer order; the lists are then compared index by index with the catalogue.
  while (tree.ChildCount(r + "productFeatureList") > 0) {
    features.push_back({base::GbkToUtf8(tree.Text(r + "productFeatureList/fid")),
                        base::GbkToUtf8(tree.Text(r + "productFeatureList/value"))});
    tree.Remove(r + "productFeatureList");
  }
  ASSERT_EQ(features.size(), offer.features.size());
  for (std::size_t i = 0; i < features.size(); ++i) {
    EXPECT_EQ(features[i].fid, offer.features[i].fid);
    EXPECT_EQ(features[i].value, offer.features[i].value);
  }

  std::vector<sandbox::PriceRange> ranges;
  while (tree.ChildCount(r + "priceRanges") > 0) {
    ranges.push_back(
        {base::GbkToUtf8(tree.Text(r + "priceRanges/range")), tree.Text(r + "priceRanges/price")});
    tree.Remove(r + "priceRanges");
  }
  ASSERT_EQ(ranges.size(), offer.priceRanges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(ranges[i].range, offer.priceRanges[i].range);
    EXPECT_EQ(ranges[i].price, offer.priceRanges[i].price);
  }

  const std::string sku = r + "skuArray";
  std::size_t group = 0;
  while (tree.ChildCount(sku) > 0) {
    // Stops before indexing past the catalogue when the answer carries more groups than expected.
    ASSERT_LT(group, offer.skus.size());
    const sandbox::SkuGroup& expected = offer.skus[group++];
    EXPECT_EQ(tree.Text(sku + "/fid"), expected.fid);
    EXPECT_EQ(tree.Text(sku + "/value"), Gbk(expected.value));
    std::size_t child = 0;
    while (tree.ChildCount(sku + "/children") > 0) {
      ASSERT_LT(child, expected.children.size());
      const sandbox::SkuChild& c = expected.children[child++];
      EXPECT_EQ(tree.Text(sku + "/children/value"), Gbk(c.value));
      EXPECT_EQ(tree.Text(sku + "/children/specId"), c.sale.specId);
      EXPECT_EQ(tree.Text(sku + "/children/price"), c.sale.price);
      EXPECT_EQ(tree.Text(sku + "/children/canBookCount"), c.sale.canBookCount);
      EXPECT_EQ(tree.Text(sku + "/children/saleCount"), c.sale.saleCount);
      tree.Remove(sku + "/children");
    }
    // Every child of the group must have been read, no fewer.
    EXPECT_EQ(child, expected.children.size());
    // A one-level element carries its own sales data; a two-level one none.
    EXPECT_EQ(tree.Text(sku + "/saleCount"), expected.sale.saleCount);
    EXPECT_EQ(tree.Text(sku + "/price"), expected.sale.price);
    EXPECT_EQ(tree.Text(sku + "/retailPrice"), expected.sale.retailPrice);
    tree.Remove(sku);
  }
  EXPECT_EQ(group, offer.skus.size());

  std::size_t picture = 0;
  while (tree.ChildCount(r + "skuPics/3216") > 0) {
    ASSERT_LT(picture, offer.skuPictures.size());
    std::vector<std::string> names;
    tree.GetChildNames(r + "skuPics/@1", names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], Gbk(offer.skuPictures[picture].value));
    EXPECT_EQ(tree.Text(r + "skuPics/@1/@1"), "http://" + host + offer.skuPictures[picture].path);
    tree.Remove(r + "skuPics/3216");
    ++picture;
  }
  EXPECT_EQ(picture, offer.skuPictures.size());

  std::vector<std::string> images;
  while (tree.ChildCount(r + "imageList") > 0) {
    images.push_back(tree.Text(r + "imageList/originalImageURI"));
    tree.Remove(r + "imageList");
  }
  ASSERT_EQ(images.size(), offer.imagePaths.size());
  for (std::size_t i = 0; i < images.size(); ++i)
    EXPECT_EQ(images[i], "http://" + host + offer.imagePaths[i]);
}

TEST(SandboxGateway, AnswersSignedRequestsWithTheWholeOffer) {
  const Catalogue& catalogue = TheCatalogue();
  ContentServer server;
  const std::string host = server.Authority("127.0.0.1");

  // Starts with the special offers, then adds one generated offer from shop1's listing for each
  // SKU shape.
  std::vector<std::string> ids(catalogue.specialOfferIds.begin(), catalogue.specialOfferIds.end());
  // Generated offers with two-level, one-level and no SKUs.
  bool twoLevel = false, oneLevel = false, none = false;
  for (std::size_t position : catalogue.shops[0].listing.offers) {
    const Offer& offer = catalogue.offers[position];
    // Two-level means the first group has children, one-level means it has none, and none means no
    // groups.
    bool* seen = offer.skus.empty()               ? &none
                 : offer.skus[0].children.empty() ? &oneLevel
                                                  : &twoLevel;
    // Only the first offer of each shape is added; later ones of the same shape are skipped.
    if (!*seen) ids.push_back(offer.offerId);
    *seen = true;
  }
  // Fails at once if shop1's listing lacks a shape, since the loop below would then miss it.
  ASSERT_TRUE(twoLevel && oneLevel && none);

  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    // Keys rotate with i % 3, so each of the first three credentials signs some requests.
    const sandbox::Credential& credential = catalogue.credentials[i % 3];
    const auto res = server.Get("127.0.0.1", SignedTarget(server, ids[i], credential));
    ASSERT_TRUE(res);
    // The answer is declared UTF-8 in both the header and the XML declaration.
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_TRUE(base::StartsWith(res->body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    ExpectAnswerCarries(res->body, OfferById(ids[i]), host);
  }
}

TEST(SandboxGateway, RefusalsCarryAMessageUnderTheRoot) {
  const Catalogue& catalogue = TheCatalogue();
  const std::string offerId = catalogue.offers[0].offerId;
  const sandbox::Credential& good = catalogue.credentials[1];

  struct Case {
    const char* name;
    sandbox::ContentOptions options;
    std::function<std::string(const ContentServer&)> target;
  };
  // Treats the text after the last '=' as the signature and rewrites only that part, so this
  // relies on the signature being the last query value.
  auto withSignature = [&](std::function<std::string(std::string)> change) {
    return [=](const ContentServer& server) {
      std::string target = SignedTarget(server, offerId, good);
      const std::size_t at = target.rfind('=') + 1;
      return target.substr(0, at) + change(target.substr(at));
    };
  };
  sandbox::ContentOptions refuseSecond;
  refuseSecond.refusedKeys = {good.appKey};
  sandbox::ContentOptions failing;
  failing.failingOffers = {offerId};
  sandbox::ContentOptions badInList;
  badInList.badKeyInList = true;

  const Case cases[] = {
      {"wrong signature", {}, withSignature([](std::string s) {
         // Flips the last character between '0' and '1', so the signature always differs in
         // exactly one place.
         s.back() = s.back() == '0' ? '1' : '0';
         return s;
       })},
      {"lower-case signature", {}, withSignature([](std::string s) {
         // Changes only letter case, so a refusal shows the gateway compares signatures
         // case-sensitively.
         return base::ToLowerAscii(s);
       })},
      {"empty signature", {}, withSignature([](std::string) { return std::string(); })},
      {"signed with another secret",
       {},
       [&](const ContentServer& server) {
         // Key and secret come from different credentials, so the signature matches neither pair.
         return SignedTarget(server, offerId, {good.appKey, catalogue.credentials[0].appSecret});
       }},
      {"offer id changed after signing",
       {},
       [&](const ContentServer& server) {
         std::string target = SignedTarget(server, offerId, good);
         // Replacing the id after signing leaves a signature computed over the old id.
         return base::ReplaceAll(target, offerId, catalogue.offers[1].offerId);
       }},
      {"refused key", refuseSecond,
       [&](const ContentServer& server) { return SignedTarget(server, offerId, good); }},
      {"bad key from the list", badInList,
       [&](const ContentServer& server) {
         // This request is signed correctly, yet the bad credential is still refused.
         return SignedTarget(server, offerId, catalogue.badCredential);
       }},
      {"failing offer", failing,
       [&](const ContentServer& server) { return SignedTarget(server, offerId, good); }},
      {"unknown offer",
       {},
       [&](const ContentServer& server) { return SignedTarget(server, "123", good); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case keeps each case's options away from the others.
    ContentServer server(c.options);
    const auto res = server.Get("127.0.0.1", c.target(server));
    ASSERT_TRUE(res);
    doc::XmlTree tree;
    ASSERT_TRUE(tree.Load(res->body, true, true));
    // A refusal fills msg and carries no offer subject.
    EXPECT_NE(tree.Text("@1/msg"), "");
    EXPECT_EQ(tree.Text("rsp/Responses/Response/Result/result/toReturn/subject"), "");
  }

  // The refused key and the failing offer leave the other keys and offers alone.
  ContentServer server(refuseSecond);
  const auto other =
      server.Get("127.0.0.1", SignedTarget(server, offerId, catalogue.credentials[0]));
  ASSERT_TRUE(other);
  ExpectAnswerCarries(other->body, catalogue.offers[0], server.Authority("127.0.0.1"));
}

TEST(SandboxGateway, TruncatedAndEmptyAnswers) {
  const Catalogue& catalogue = TheCatalogue();
  // offers[5] is served cut short and offers[6] with an empty body by the faulty server; the plain
  // server serves both whole.
  const Offer& offer = catalogue.offers[5];
  sandbox::ContentOptions options;
  options.truncatedOffers = {offer.offerId};
  options.emptyOffers = {catalogue.offers[6].offerId};
  ContentServer plain;
  ContentServer faulty(options);

  const auto whole =
      plain.Get("127.0.0.1", SignedTarget(plain, offer.offerId, catalogue.credentials[0]));
  const auto cut =
      faulty.Get("127.0.0.1", SignedTarget(faulty, offer.offerId, catalogue.credentials[0]));
  ASSERT_TRUE(whole && cut);
  // Both servers write the same document apart from the port in picture addresses.
  const std::string wholeBody =
      base::ReplaceAll(whole->body, plain.Authority("127.0.0.1"), faulty.Authority("127.0.0.1"));
  // The cut body is a strict prefix longer than half the whole one and ends on '>', so it stops at
  // a tag boundary.
  ASSERT_LT(cut->body.size(), wholeBody.size());
  EXPECT_GT(cut->body.size(), wholeBody.size() / 2);
  EXPECT_EQ(wholeBody.substr(0, cut->body.size()), cut->body);
  EXPECT_EQ(cut->body.back(), '>');
  doc::XmlTree tree;
  // The load result is not checked, since a cut document may not parse; either way neither msg nor
  // subject may be read from it.
  tree.Load(cut->body, true, true);
  EXPECT_EQ(tree.Text("@1/msg"), "");
  EXPECT_EQ(tree.Text("rsp/Responses/Response/Result/result/toReturn/subject"), "");

  const auto empty = faulty.Get(
      "127.0.0.1", SignedTarget(faulty, catalogue.offers[6].offerId, catalogue.credentials[0]));
  ASSERT_TRUE(empty);
  // An empty answer still has status 200, so the body, not the status, shows the fault.
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
}

// The listing-page templates, in the order the scanner tries them.
struct ScanTemplate {
  std::string name;
  boost::regex link;
  boost::regex price;
};

// perl syntax, case-insensitive, and '.' also matches newlines. Order matters, because Scan uses
// the first template with any link match.
const std::vector<ScanTemplate>& Templates() {
  const auto flags = boost::regex::perl | boost::regex::icase | boost::regex::mod_s;
  static const std::vector<ScanTemplate> templates = {
      {"普通",
       boost::regex("<div class=\"image\">\n\t<a href=\"(.*?)\" title=\"(.*?)\" "
                    "target=\"_blank\">\n\t\t<",
                    flags),
       boost::regex("\">&yen;</span>\n        \t<em>(.*?)</em>", flags)},
      {"旺铺",
       boost::regex("<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
                    flags),
       boost::regex("<span class=\"c-price\">(.*?)</span>", flags)},
      {"店铺街", boost::regex("<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", flags),
       boost::regex(Gbk("<strong>(.*?) 元</strong>"), flags)},
      {"新天猫",
       boost::regex("<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
                    flags),
       boost::regex("<span class=\"c-price\">(.*?)</span>", flags)},
  };
  return templates;
}

// Collects every non-overlapping match from the start of the text.
std::vector<boost::smatch> AllMatches(const std::string& text, const boost::regex& pattern) {
  std::vector<boost::smatch> matches;
  for (boost::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    matches.push_back(*it);
  return matches;
}

// What the scanner reads from one listing page (GBK text).
struct ScannedPage {
  std::string layout;  // UTF-8 template name; empty when no template matches
  std::vector<std::string> ids, names, links, prices;
};

// Uses the first template whose link pattern matches at all, reads its prices with the same
// template, and stops. A page no template matches leaves every field empty.
ScannedPage Scan(const std::string& page) {
  ScannedPage scanned;
  for (const ScanTemplate& t : Templates()) {
    const std::vector<boost::smatch> links = AllMatches(page, t.link);
    if (links.empty()) continue;
    scanned.layout = t.name;
    for (const boost::smatch& m : links) {
      // "普通" keeps the whole link; its id is the text between "offer/" and ".html".
      if (t.name == "普通") {
        scanned.ids.push_back(base::ExtractBetween(m.str(1), "offer/", ".html"));
        scanned.names.push_back(m.str(2));
        scanned.links.push_back(m.str(1));
      } else if (t.name == "旺铺") {
        scanned.ids.push_back(m.str(1));
        scanned.names.push_back(m.str(2));
      } else if (t.name == "店铺街") {
        scanned.ids.push_back(m.str(2));
        scanned.names.push_back(m.str(1));
      } else {
        // The id is the text before the first "&"; a link with no "&" after its id gives an empty
        // id.
        scanned.ids.push_back(base::ExtractBetween(m.str(1), "", "&"));
        scanned.names.push_back(m.str(2));
      }
    }
    for (const boost::smatch& m : AllMatches(page, t.price)) scanned.prices.push_back(m.str(1));
    break;
  }
  return scanned;
}

// How one listing is reached: its host, the address a user types, and the scanner's numbered page
// addresses.
struct ListingAddress {
  std::string host;
  std::string firstPage;                        // the address a user types
  std::function<std::string(int)> pageAddress;  // the scanner's address of page n
  const Listing* listing;
};

// Each shop is listed on its own host. Category lists share listHost, and their kind decides how
// the key becomes addresses: for kScid with key 1001, page 2 is
// "/search.htm?&search=y&scid=1001&viewType=grid&orderType=_hotsell&pageNum=2", and a kAddress key
// "/x.htm" gives "/x.htm?&pageNum=2".
std::vector<ListingAddress> AllListings() {
  const Catalogue& catalogue = TheCatalogue();
  std::vector<ListingAddress> all;
  for (const sandbox::Shop& shop : catalogue.shops) {
    all.push_back({shop.host, "/page/offerlist.htm",
                   [](int n) { return "/page/offerlist.htm?&pageNum=" + std::to_string(n); },
                   &shop.listing});
  }
  for (const sandbox::CategoryList& list : catalogue.lists) {
    ListingAddress address{catalogue.listHost, "", nullptr, &list.listing};
    switch (list.kind) {
      case sandbox::ListKind::kScid:
        address.firstPage = "/search.htm?search=y&scid=" + list.key + "&viewType=grid";
        address.pageAddress = [key = list.key](int n) {
          return "/search.htm?&search=y&scid=" + key +
                 "&viewType=grid&orderType=_hotsell&pageNum=" + std::to_string(n);
        };
        break;
      case sandbox::ListKind::kCatId:
        address.firstPage = "/category-" + list.key + ".htm";
        address.pageAddress = [key = list.key](int n) {
          return "/search.htm?&search=y&catId=" + key +
                 "&viewType=grid&orderType=_hotsell&pageNum=" + std::to_string(n);
        };
        break;
      case sandbox::ListKind::kAddress:
        address.firstPage = list.key;
        address.pageAddress = [key = list.key](int n) {
          return key + "?&pageNum=" + std::to_string(n);
        };
        break;
    }
    all.push_back(std::move(address));
  }
  return all;
}

// Walks every page of every listing plus one page past the end, and compares the scanned ids,
// names and prices with the offers the catalogue places on that page.
TEST(SandboxListings, EveryPageReadsAsItsLayoutWithItsOffers) {
  const Catalogue& catalogue = TheCatalogue();
  ContentServer server;
  for (const ListingAddress& address : AllListings()) {
    const Listing& listing = *address.listing;
    // One page past the last lists nothing.
    for (int n = 1; n <= listing.PageCount() + 1; ++n) {
      const std::string target = address.pageAddress(n);
      SCOPED_TRACE(address.host + target);
      const auto res = server.Get(address.host, target);
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
      const ScannedPage scanned = Scan(res->body);
      const std::vector<std::size_t> onPage = listing.OffersOnPage(n);
      if (onPage.empty()) {
        EXPECT_EQ(scanned.layout, "");
        continue;
      }
      EXPECT_EQ(scanned.layout, sandbox::LayoutName(listing.layout));

      std::vector<std::string> ids, names, prices;
      for (std::size_t i = 0; i < onPage.size(); ++i) {
        const Offer& offer = catalogue.offers[onPage[i]];
        // bareIdLink is a position over the whole listing: with pageSize 20 and bareIdLink 24,
        // page 2 item 4 is the link that yields an empty id.
        const bool bare = static_cast<int>((n - 1) * listing.pageSize + i) == listing.bareIdLink;
        ids.push_back(bare ? "" : offer.offerId);
        names.push_back(Gbk(offer.listTitle));
        // Offers without a list price show no price, so the price list can be shorter than the id
        // list.
        if (!offer.listPrice.empty()) prices.push_back(Gbk(offer.listPrice));
      }
      EXPECT_EQ(scanned.ids, ids);
      EXPECT_EQ(scanned.names, names);
      EXPECT_EQ(scanned.prices, prices);
    }
    // The address a user types serves page 1.
    const auto first = server.Get(address.host, address.firstPage);
    ASSERT_TRUE(first);
    const auto pageOne = server.Get(address.host, address.pageAddress(1));
    ASSERT_TRUE(pageOne);
    // Only ids are compared, which is enough to show the typed address serves page 1.
    EXPECT_EQ(Scan(first->body).ids, Scan(pageOne->body).ids) << address.host << address.firstPage;
  }
}

TEST(SandboxListings, PagesThatExerciseTheScannerRules) {
  const Catalogue& catalogue = TheCatalogue();
  ContentServer server;

  // shop1 page 2: 20 links, 19 prices.
  const auto plain = server.Get("shop1.localhost", "/page/offerlist.htm?&pageNum=2");
  ASSERT_TRUE(plain);
  const ScannedPage plainPage = Scan(plain->body);
  EXPECT_EQ(plainPage.ids.size(), 20u);
  EXPECT_EQ(plainPage.prices.size(), 19u);
  // A "普通" link is the product page, which carries the offer_id marker.
  const std::string product = plainPage.links[0];
  // The product link carries the product host with this server's port, so following it reaches the
  // same server.
  EXPECT_EQ(product, "http://" + server.Authority(sandbox::kProductHost) + "/offer/" +
                         plainPage.ids[0] + ".html");
  const auto productPage = server.Get(sandbox::kProductHost, TargetOf(product));
  ASSERT_TRUE(productPage);
  EXPECT_EQ(base::ExtractBetween(productPage->body, "offer_id:\"", "\","), plainPage.ids[0]);

  // shop2 page 1 matches "新天猫" as well, and "旺铺" comes first.
  const auto wangpu = server.Get("shop2.localhost", "/page/offerlist.htm?&pageNum=1");
  ASSERT_TRUE(wangpu);
  // Templates()[3] is "新天猫", and its link pattern matches this page too.
  EXPECT_FALSE(AllMatches(wangpu->body, Templates()[3].link).empty());
  EXPECT_EQ(Scan(wangpu->body).layout, "旺铺");
  EXPECT_EQ(Scan(wangpu->body).ids.size(), 20u);

  // shop4 page 1: the fifth link has no "&" after its id and gives no ID.
  const auto tmall = server.Get("shop4.localhost", "/page/offerlist.htm?&pageNum=1");
  ASSERT_TRUE(tmall);
  const ScannedPage tmallPage = Scan(tmall->body);
  ASSERT_EQ(tmallPage.ids.size(), 20u);
  // The fifth link is the bare one; it is the only empty id on the page.
  EXPECT_EQ(tmallPage.ids[4], "");
  EXPECT_EQ(std::count(tmallPage.ids.begin(), tmallPage.ids.end(), ""), 1);
  // 12 pages for shop1 agrees with the 230 offers and 12 pages announced by its first page below.
  EXPECT_EQ(catalogue.shops[0].listing.PageCount(), 12);
}

// Each first page announces its offer count and page count, each in one of two markers; an empty
// expected value means that marker is absent. Host matching ignores case, as "SHOP4.localhost"
// shows.
TEST(SandboxListings, FirstPagesAnnounceCountsAndPages) {
  struct Case {
    std::string host, target;
    std::string offerCount, searchTotal, emPages, bPages;
  };
  const std::string list = TheCatalogue().listHost;
  const Case cases[] = {
      {"shop1.localhost", "/page/offerlist.htm", "230", "", "12", ""},
      {"shop2.localhost", "/page/offerlist.htm", "47", "", "", "3"},
      {"shop3.localhost", "/page/offerlist.htm", "33", "", "2", ""},
      {"SHOP4.localhost", "/page/offerlist.htm", "28", "", "", "2"},
      {list, "/search.htm?search=y&scid=1001&viewType=grid", "25", "", "2", ""},
      {list, "/search.htm?search=y&catId=2002&viewType=grid", "", "45", "", "3"},
      {list, "/category-2003.htm", "", "8", "", ""},
      {list, "/search.htm?search=y&catId=2004&x=1", "", "0", "", ""},
      {list, "/page/offerlist_3001.htm", "30", "", "", "2"},
      {list, "/search.htm?keywords=special", "8", "", "1", ""},
      {list, "/search.htm?scid=1001&keywords=special", "8", "", "1", ""},
  };
  ContentServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + c.target);
    const auto res = server.Get(c.host, c.target);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string& page = res->body;
    EXPECT_EQ(base::ExtractBetween(page, "offer-count\">", Gbk("</em>条")), c.offerCount);
    EXPECT_EQ(base::ExtractBetween(page, Gbk("共搜索到<em>"), Gbk("</span></em>个符合条件的产品")),
              c.searchTotal);
    EXPECT_EQ(base::ExtractBetween(page, "<em class=\"page-count\">", Gbk("</em>页")), c.emPages);
    EXPECT_EQ(base::ExtractBetween(page, "<b class=\"ui-page-s-len\">", "</b>"), c.bPages);
  }
  // An unknown host gets 404 even for a path that shops do serve.
  for (const char* target : {"/nothing.htm", "/page/offerlist.htm"}) {
    const auto res = server.Get("nobody.localhost", target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
}

// Takes the first shop1 offer of each product-page variant and checks the title tag spelling and
// whether the offer_id marker is present.
TEST(SandboxProductPages, MarkersAsTheVariantWritesThem) {
  const Listing& shop1 = TheCatalogue().shops[0].listing;
  ContentServer server;
  struct Case {
    sandbox::ProductPageVariant variant;
    const char* titleStart;
    bool hasId;
  };
  const Case cases[] = {
      {sandbox::ProductPageVariant::kPlain, "<title>", true},
      {sandbox::ProductPageVariant::kSpacedTitleTag, "<title >", true},
      {sandbox::ProductPageVariant::kUpperCaseTitleTag, "<TITLE>", true},
      {sandbox::ProductPageVariant::kNoOfferIdMarker, "<title>", false},
  };
  for (const Case& c : cases) {
    const Offer* offer = nullptr;
    for (std::size_t position : shop1.offers)
      if (TheCatalogue().offers[position].productPage == c.variant) {
        offer = &TheCatalogue().offers[position];
        break;
      }
    ASSERT_NE(offer, nullptr);
    SCOPED_TRACE(offer->offerId);
    const auto res = server.Get("detail.localhost", "/offer/" + offer->offerId + ".html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    EXPECT_NE(res->body.find(c.titleStart), std::string::npos);
    EXPECT_EQ(base::ExtractBetween(res->body, c.titleStart, "</title>"), Gbk(offer->listTitle));
    EXPECT_EQ(base::ExtractBetween(res->body, "offer_id:\"", "\","), c.hasId ? offer->offerId : "");
  }
  const auto unknown = server.Get("detail.localhost", "/offer/1.html");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  // The 404 still has a body.
  EXPECT_FALSE(unknown->body.empty());
}

// For options whose help_page and support_chat point at the sandbox.
TEST(SandboxProductPages, TheHelpAndChatPagesAreServed) {
  ContentServer server;
  // The request goes to this server's own port whatever port the address names; only host and path
  // are taken from it.
  for (const std::string address :
       {"http://127.0.0.1:8964/help.htm", "http://127.0.0.1:8964/chat.htm"}) {
    SCOPED_TRACE(address);
    const auto res = server.Get(net::HostOf(address), net::PathOf(address));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    EXPECT_FALSE(base::ExtractBetween(res->body, "<title>", "</title>").empty());
  }
}

// The address as the worker requests it: "amp;" removed, Chinese characters as "%XX" GBK bytes.
std::string RequestedPicturePath(const std::string& utf8Address) {
  // "&amp;" becomes "&". After the GBK conversion each byte from 0x80 up becomes "%" and two
  // upper-case hex digits (0xC1 gives "%C1"), and ASCII bytes stay as they are.
  const std::string gbk = Gbk(base::ReplaceAll(utf8Address, "amp;", ""));
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : gbk) {
    if (c >= 0x80) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Picture type follows the extension, matched case-insensitively, with any query ignored and
// percent-encoded GBK names accepted. Each body must start and end with its format's signature
// bytes.
TEST(SandboxPictures, ServedByExtensionWithRealImageBytes) {
  ContentServer server;
  struct Case {
    std::string target;
    std::string magic;
    std::string ending;
    const char* type;
  };
  const Case cases[] = {
      {"/img/main/1_1.jpg", "\xFF\xD8\xFF", "\xFF\xD9", "image/jpeg"},
      {"/img/main/1_2.png", "\x89PNG\r\n\x1A\n", std::string("IEND\xAE\x42\x60\x82", 8),
       "image/png"},
      {"/img/bg/1.gif", "GIF89a", ";", "image/gif"},
      {"/img/desc/UPPER.JPG", "\xFF\xD8\xFF", "\xFF\xD9", "image/jpeg"},
      {"/img/desc/%C1%AC%D2%C2%C8%B9.jpg", "\xFF\xD8\xFF", "\xFF\xD9", "image/jpeg"},
      {"/img/taobao/imgextra/1_2.png?w=750&h=500", "\x89PNG", std::string("\x60\x82", 2),
       "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto res = server.Get("127.0.0.1", c.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_TRUE(base::StartsWith(res->body, c.magic));
    ASSERT_GE(res->body.size(), c.ending.size());
    EXPECT_EQ(res->body.substr(res->body.size() - c.ending.size()), c.ending);
  }
  // A non-picture extension, a bare folder and a path outside /img each get a 404 as a GBK HTML
  // page.
  for (const char* target : {"/img/notes.txt", "/img/", "/elsewhere/a.jpg"}) {
    const auto res = server.Get("127.0.0.1", target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << target;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
  }

  // Every picture a description or an answer points at is served, Chinese paths included; the
  // one address meant to fail is not.
  const std::string host = server.Authority("127.0.0.1");
  // Fetches every quoted http address in the details HTML of two offers; addresses under /missing/
  // must fail with 404, and every other one must succeed.
  for (std::string_view id : {sandbox::kOfferRichDescription, sandbox::kOfferCleanedTitle}) {
    const Offer& offer = OfferById(id);
    const std::string details = sandbox::DetailsHtml(offer, host);
    const boost::regex reference("\"http://([^\"]*)\"");
    int pictures = 0;
    for (boost::sregex_iterator it(details.begin(), details.end(), reference), end; it != end;
         ++it) {
      const std::string address = (*it)[1];
      SCOPED_TRACE(address);
      ASSERT_TRUE(base::StartsWith(address, host + "/"));
      const auto res = server.Get("127.0.0.1", RequestedPicturePath(address.substr(host.size())));
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, base::StartsWith(address, host + "/missing/") ? 404 : 200);
      ++pictures;
    }
    // Fewer than four references would mean the description no longer exercises these routes.
    EXPECT_GE(pictures, 4);
    for (const std::string& path : offer.imagePaths) {
      const auto res = server.Get("127.0.0.1", path);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << path;
    }
  }
}

}  // namespace
