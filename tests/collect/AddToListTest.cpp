/*
 * Tests for collecting product rows into an `items::ItemList`: recognising list addresses,
 * building page addresses, reading single product pages, and shop and list scans run by a
 * `Collector` that fetches through a `PageFetcher`. `FakeWeb` answers from a map of address to
 * body and records each request, and `LogRecorder` captures the collector's messages, appended row
 * blocks and end events. The fixture's `Add` builds a new `Collector` on the shared list, log and
 * web for each call and waits for it, so only those three carry state between calls. `StallingWeb`
 * holds page fetches until the scan is stopped, for the stop and destruction tests.
 */
#include "collect/AddToList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "LogRecorder.h"
#include "base/CodePage.h"
#include "collect/ListingScanner.h"
#include "support/WaitUntil.h"

namespace items {
// Readable rows in failure messages.
inline void PrintTo(const ItemRow& row, std::ostream* os) {
  *os << "{" << row.name << " | " << row.price << " | " << row.address << " | " << row.id << "}";
}
}  // namespace items

namespace collect {
namespace {

// Pages by address; every request is recorded.
class FakeWeb {
 public:
  // `pages_` is written here without the lock, while fetches read it under the lock. So pages are
  // served before a scan starts or after it has ended, never while one runs. A second `Serve` of
  // the same address replaces the body.
  void Serve(const std::string& address, const std::string& body) { pages_[address] = body; }
  // The lambda captures `this`, so the `FakeWeb` must outlive any `Collector` using it. The stop
  // token is ignored. An address that was never served is still recorded and yields an empty body,
  // which the tests below use as "nothing fetched".
  PageFetcher Fetcher() {
    return [this](const std::string& address, std::stop_token) {
      std::lock_guard lock(mutex_);
      requests_.push_back(address);
      auto found = pages_.find(address);
      return found == pages_.end() ? std::string() : found->second;
    };
  }
  // Returns a copy taken under the lock, in arrival order. With several scanner threads, page
  // requests arrive in any order, which is why callers sort all but the first.
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::map<std::string, std::string> pages_;
  // Mutable so that the const `Requests` can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Lets expected page bodies and messages be written as UTF-8 literals and passed through
// `base::Gbk` before comparison.
std::string G(const char* utf8) {
  return base::Gbk(utf8);
}

// The detail hosts listed here are the ones a shop address is refused for in
// `ShopAddressesThatAreRefused`.
net::Addresses TestAddresses() {
  net::Addresses addresses;
  addresses.detailHosts = {"detail.wholesale.test", "detail.mall.test"};
  addresses.marketItemPage = "http://item.market.test/item.htm?id=";
  return addresses;
}

class AddToListTest : public ::testing::Test {
 protected:
  // Collects and waits for the end; every event has been delivered when this returns.
  ScanHandle Add(CollectionMode mode, const std::string& address) {
    // A fresh collector per call; its destruction at return adds nothing to wait for, since
    // `handle.Wait()` has already seen the end.
    Collector collector(list_, TestAddresses(), client_, &log_, base::InlineExecutor(),
                        web_.Fetcher());
    ScanHandle handle = collector.AddToList(FixedCollectionInput(mode, address));
    handle.Wait();
    return handle;
  }

  net::Client client_;  // unused by the fake fetcher
  FakeWeb web_;
  LogRecorder log_;
  items::ItemList list_;
};

// Kinds as the cases show. Kind 1 needs "&scid=" followed by a later "&", and its key is the text
// between them. Kind 2 takes catId the same way, or N from "category-N". Kind 3 keeps the whole
// trimmed address when it holds "keywords" or is an offerlist_ page, and it outranks scid and
// catId. Anything else is kind 0. For example, "?scid=1&x=2&catId=8&" has no "&scid=", so it is
// kind 2 with key "8".
TEST(ListAddressTest, KindsAndKeys) {
  struct Case {
    std::string address;
    int kind;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"http://s.test/search.htm?a=1&scid=778&x=y", 1, "778"},
      {"http://s.test/search.htm?a=1&scid=778", 1, ""},    // no "&" after the key
      {"http://s.test/search.htm?scid=778&x=y", 1, ""},    // right after "?": no "&scid="
      {"http://s.test/search.htm?a=1&SCID=9&x=y", 0, ""},  // the tests are case-sensitive
      {"http://s.test/search.htm?a=1&catId=55&b=2", 2, "55"},
      {"http://s.test/category-77.htm", 2, "77"},
      {"http://s.test/search.htm?scid=1&x=2&catId=8&", 2, "8"},
      {"http://s.test/page/offerlist_3001.htm", 3, "http://s.test/page/offerlist_3001.htm"},
      {"  http://s.test/search.htm?keywords=a&scid=5&  ", 3,
       "http://s.test/search.htm?keywords=a&scid=5&"},
      {"http://s.test/search.htm?x=1&catId=8&y=2&keywords=k", 3,
       "http://s.test/search.htm?x=1&catId=8&y=2&keywords=k"},
      {"http://s.test/index.htm", 0, ""},
  };
  for (const Case& c : cases) {
    const ListAddress recognised = RecogniseListAddress(c.address);
    EXPECT_EQ(recognised.kind, c.kind) << c.address;
    EXPECT_EQ(recognised.key, c.key) << c.address;
  }
}

// Shop mode and list kinds 1 and 2 build on `shopHost`, while kind 3 appends "?&pageNum=N" to its
// key as it stands. So an address that already has a query gets a second "?", as in
// "keywords=k?&pageNum=10".
TEST(PageAddressTest, EveryKindOfScan) {
  struct Case {
    CollectionMode mode;
    int kind;
    std::string key;
    int page;
    std::string address;
  };
  const std::vector<Case> cases = {
      {CollectionMode::kShop, 0, "", 12, "http://s.test:81/page/offerlist.htm?&pageNum=12"},
      {CollectionMode::kList, 1, "778", 1,
       "http://s.test:81/search.htm?&search=y&scid=778&viewType=grid&orderType=_hotsell&pageNum=1"},
      {CollectionMode::kList, 2, "55", 3,
       "http://s.test:81/search.htm?&search=y&catId=55&viewType=grid&orderType=_hotsell&pageNum=3"},
      {CollectionMode::kList, 3, "http://o.test/page/offerlist_1.htm", 2,
       "http://o.test/page/offerlist_1.htm?&pageNum=2"},
      {CollectionMode::kList, 3, "http://o.test/search.htm?keywords=k", 10,
       "http://o.test/search.htm?keywords=k?&pageNum=10"},
  };
  for (const Case& c : cases) {
    ScanParameters parameters;
    parameters.mode = c.mode;
    parameters.shopHost = "s.test:81";
    parameters.listKind = c.kind;
    parameters.listKey = c.key;
    EXPECT_EQ(PageAddress(parameters, c.page), c.address);
  }
}

// Each case gets its own address ending in a space. Because the served key also has the space, a
// row being added proves the fetch used the address untrimmed.
TEST_F(AddToListTest, SingleProductPages) {
  struct Case {
    const char* what;
    std::string page;
    bool added;
    std::string title;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"title and offer_id", "<title>" + G("女装") + "</title>x offer_id:\"5501\",y", true,
       G("女装"), "5501"},
      {"spaced title tag", "<title > T2 </title><title></title>offer_id:\"5502\",", true, " T2 ",
       "5502"},
      {"title tag in capitals", "<TITLE>T3</TITLE> OFFER_ID:\"5503\",", true, "T3", "5503"},
      {"no offer_id marker", "<title>T4</title> offerId:\"5504\",", false, "", ""},
      {"blank id", "<title>T5</title> offer_id:\" \",", false, "", ""},
      {"blank title", "<title>" + G("　") + "</title> offer_id:\"5506\",", false, "", ""},
      {"nothing fetched", "", false, "", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string address = "http://detail.test/offer/" + std::to_string(i) + ".html ";
    web_.Serve(address, c.page);
    list_.Clear();
    // `log_` keeps everything from earlier cases, so each case compares against counts taken
    // before it runs.
    const std::size_t linesBefore = log_.Messages().size();

    const std::size_t endsBefore = log_.Ends().size();
    const ScanHandle handle = Add(CollectionMode::kSingle, address);
    EXPECT_TRUE(handle.Ended()) << c.what;
    // A single product ends like a scan: one end event, saying what was added.
    ASSERT_EQ(log_.Ends().size(), endsBefore + 1) << c.what;
    EXPECT_EQ(log_.Ends().back().rowsAdded, c.added ? 1u : 0u) << c.what;
    EXPECT_FALSE(log_.Ends().back().stopped) << c.what;
    const std::vector<std::string> messages = log_.Messages();
    if (c.added) {
      ASSERT_EQ(list_.Count(), 1u) << c.what;
      // The address as typed, the title and ID untrimmed, no price.
      EXPECT_EQ(list_.Row(0), (items::ItemRow{c.title, "", address, c.id})) << c.what;
      EXPECT_EQ(messages.size(), linesBefore) << c.what;
    } else {
      EXPECT_EQ(list_.Count(), 0u) << c.what;
      ASSERT_EQ(messages.size(), linesBefore + 1) << c.what;
      // A refused page adds exactly one message and no row.
      EXPECT_EQ(messages.back(), G("  地址输入不正确，未识别到宝贝！\r\n")) << c.what;
    }
  }
  // One request per case: failed cases are fetched too.
  EXPECT_EQ(web_.Requests().size(), cases.size());
}

// An unset mode or a blank address starts nothing at all: no fetch, no message, no end event.
// Blank includes the full-width space in GBK.
TEST_F(AddToListTest, NothingHappensWithoutModeOrAddress) {
  EXPECT_FALSE(Add(CollectionMode::kUnset, "http://s.test/").Started());
  EXPECT_FALSE(Add(CollectionMode::kShop, G("  　 ")).Started());
  EXPECT_FALSE(Add(CollectionMode::kShop, "  ").Started());
  EXPECT_FALSE(Add(CollectionMode::kSingle, "").Started());
  EXPECT_TRUE(web_.Requests().empty());
  EXPECT_TRUE(log_.Messages().empty());
  EXPECT_TRUE(log_.Ends().empty());
  EXPECT_EQ(list_.Count(), 0u);
}

// Refused before any fetch: no scheme, no "/" after the host, a blank host, and both detail hosts.
// Each logs the same single line.
TEST_F(AddToListTest, ShopAddressesThatAreRefused) {
  for (const std::string address :
       {"shop.test/", "http://shop.test", "http:// /index.htm", "http://detail.wholesale.test/x",
        "http://detail.mall.test/item.htm?id=1"}) {
    Add(CollectionMode::kShop, address);
  }
  EXPECT_TRUE(web_.Requests().empty());
  EXPECT_EQ(log_.Messages(),
            std::vector<std::string>(5, G("  店铺地址输入不正确，未识别到宝贝！\r\n")));
}

TEST_F(AddToListTest, ShopWhoseFirstPageIsEmpty) {
  // The path after the host is dropped and the port kept. The empty front page then logs three
  // lines: the refusal, an empty total, and nothing found.
  Add(CollectionMode::kShop, "HTTP://Shop.test:8080/index.htm");
  // The host is taken as typed, the scheme in any letter case.
  EXPECT_EQ(web_.Requests(), std::vector<std::string>{"http://Shop.test:8080/page/offerlist.htm"});
  EXPECT_EQ(log_.Messages(), (std::vector<std::string>{
                                 G("  店铺地址输入不正确，未识别到宝贝！\r\n"),
                                 G("  共搜索到： 个商品\r\n"), G("  该分类未识别到宝贝！\r\n")}));
}

// The total is read up to "</em>条" and the page count up to "</em>页". The " 230 " in one test
// appears as "230" in the log, so the total is trimmed.
std::string ShopFirstPage(const std::string& count, const std::string& pages) {
  return "<div class=\"offer-count\">" + count + G("</em>条</div>") + "<em class=\"page-count\">" +
         pages + G("</em>页");
}

// IDs are `page * 100 + i`, so they are unique while `links` stays under 100, and each price
// equals its ID. For example, page 3, link 2 gives ID "302" at "302.00".
std::string WangpuPage(int page, int links) {
  std::string text = "<html>";
  for (int i = 1; i <= links; ++i) {
    const std::string id = std::to_string(page * 100 + i);
    text += "<a class=\"item-name\" href=\"http://s.test/item.htm?id=" + id +
            "\" target=\"_blank\">n" + id + "</a><span class=\"c-price\">" + id + ".00</span>";
  }
  return text;
}

TEST_F(AddToListTest, ShopScanFetchesEveryPageOnceAndCompletesOnce) {
  const std::string host = "shop.test";
  // Twelve pages: eleven of 20 rows and a last of 10, 11 × 20 + 10 = 230.
  web_.Serve("http://shop.test/page/offerlist.htm", ShopFirstPage(" 230 ", "12"));
  for (int n = 1; n <= 12; ++n) {
    web_.Serve("http://shop.test/page/offerlist.htm?&pageNum=" + std::to_string(n),
               WangpuPage(n, n == 12 ? 10 : 20));
  }
  ScanHandle handle = Add(CollectionMode::kShop, "http://shop.test/");
  EXPECT_TRUE(handle.Started());
  EXPECT_TRUE(handle.Ended());
  // The reported blocks are exactly the rows of the list, and the one end event counts them.
  std::vector<bool> covered(230, false);
  // Each appended block [first, first + count) must lie inside the 230 rows and overlap no other,
  // so together they cover the list exactly once.
  for (const auto& [first, count] : log_.Appended()) {
    for (std::size_t i = first; i < first + count; ++i) {
      ASSERT_LT(i, covered.size());
      EXPECT_FALSE(covered[i]) << i;
      covered[i] = true;
    }
  }
  EXPECT_EQ(std::count(covered.begin(), covered.end(), true), 230);
  ASSERT_EQ(log_.Ends().size(), 1u);
  EXPECT_EQ(log_.Ends().front().rowsAdded, 230u);
  EXPECT_FALSE(log_.Ends().front().stopped);

  std::vector<std::string> requests = web_.Requests();
  ASSERT_EQ(requests.size(), 13u);
  // The front page is always requested first. Only the twelve page requests that follow may come
  // in any order, so sorting starts at index 1.
  std::sort(requests.begin() + 1, requests.end());
  std::vector<std::string> expected;
  for (int n = 1; n <= 12; ++n) {
    expected.push_back("http://shop.test/page/offerlist.htm?&pageNum=" + std::to_string(n));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::vector<std::string>(requests.begin() + 1, requests.end()), expected);
  EXPECT_EQ(list_.Count(), 230u);

  const std::vector<std::string> messages = log_.Messages();
  // Two header lines, a reading and a read line per page (2 × 12), and the completion line.
  ASSERT_EQ(messages.size(), 2u + 24u + 1u);
  EXPECT_EQ(messages[0], G("  共搜索到：230 个商品\r\n"));
  EXPECT_EQ(messages[1], G("  宝贝页码从第 1 页到第  12  页下载，总页码数是 12 页！\r\n"));
  EXPECT_EQ(messages.back(), G("  宝贝下载完成 【共提取了：  230  个宝贝】\r\n"));
  int reading = 0;
  int read = 0;
  for (std::size_t i = 2; i + 1 < messages.size(); ++i) {
    reading += messages[i].find(G("  正在读取宝贝列表 第：  ")) != std::string::npos;
    read += messages[i].find(G("  读取成功，成功提取了：  ")) != std::string::npos;
  }
  EXPECT_EQ(reading, 12);
  EXPECT_EQ(read, 12);
}

TEST_F(AddToListTest, ScanLogLinesNameThreadPageAndListCount) {
  // One row already in the list, so the read line reports 1 + 3 = 4, the whole list rather than
  // the rows this page added.
  list_.Append({"already", "", "a", "1"});
  web_.Serve("http://shop.test/page/offerlist.htm", ShopFirstPage("3", "1"));
  web_.Serve("http://shop.test/page/offerlist.htm?&pageNum=1", WangpuPage(1, 3));
  Add(CollectionMode::kShop, "http://shop.test/");
  const std::vector<std::string> messages = log_.Messages();
  ASSERT_EQ(messages.size(), 5u);
  const std::string prefix = G("  线程：");
  ASSERT_EQ(messages[2].compare(0, prefix.size(), prefix), 0);
  // The thread number is one digit taken from the message itself, since which scanner thread reads
  // the page is not fixed.
  const std::string thread = messages[2].substr(prefix.size(), 1);
  EXPECT_GE(thread[0], '1');
  EXPECT_LE(thread[0], '5');
  EXPECT_EQ(messages[2], prefix + thread + G("  正在读取宝贝列表 第：  1 /1 页\r\n"));
  // The count is that of the whole list.
  EXPECT_EQ(messages[3], prefix + thread + G("  读取成功，成功提取了：  4  个宝贝\r\n"));
  EXPECT_EQ(messages[4], G("  宝贝下载完成 【共提取了：  4  个宝贝】\r\n"));
}

TEST_F(AddToListTest, ShopWithoutPagesOrWithTheOtherPageMarker) {
  // Zero pages means nothing is found and no page is fetched.
  web_.Serve("http://a.test/page/offerlist.htm", ShopFirstPage("0", "0"));
  Add(CollectionMode::kShop, "http://a.test/");
  EXPECT_EQ(log_.Messages().back(), G("  该分类未识别到宝贝！\r\n"));

  // Without the offer-count markup, the ui-page-s-len marker gives two pages. Page 1 is unserved
  // and comes back empty, so only page 2's single row is added. Requests: two front pages plus two
  // pages, 4 in all.
  web_.Serve("http://b.test/page/offerlist.htm", "<b class=\"ui-page-s-len\">2</b>");
  web_.Serve("http://b.test/page/offerlist.htm?&pageNum=2", WangpuPage(2, 1));
  Add(CollectionMode::kShop, "http://b.test/");
  EXPECT_EQ(list_.Count(), 1u);
  EXPECT_EQ(web_.Requests().size(), 1u + 1u + 2u);
}

// The page-count marker is left out when `pages` is empty, for the one-page fallback.
std::string ListFirstPage(const std::string& total, const std::string& pages) {
  std::string text = G("<p>共搜索到<em>") + total + G("</span></em>个符合条件的产品</p>");
  if (!pages.empty()) text += "<b class=\"ui-page-s-len\">" + pages + "</b>";
  return text;
}

TEST_F(AddToListTest, ListScansTheAddressesOfItsKind) {
  struct Case {
    std::string address;
    std::string firstPageOfScan;
  };
  const std::vector<Case> cases = {
      {"http://s.test/search.htm?a=1&scid=778&x=y",
       "http://s.test/search.htm?&search=y&scid=778&viewType=grid&orderType=_hotsell&pageNum=1"},
      {"http://s.test/category-55.htm",
       "http://s.test/search.htm?&search=y&catId=55&viewType=grid&orderType=_hotsell&pageNum=1"},
      {"http://o.test/search.htm?keywords=k", "http://o.test/search.htm?keywords=k?&pageNum=1"},
  };
  // The typed address is fetched first as the front page. The last request is then page 1 of the
  // scan built for its kind.
  for (const Case& c : cases) {
    web_.Serve(c.address, ListFirstPage("7", "1"));
    web_.Serve(c.firstPageOfScan, WangpuPage(1, 2));
    list_.Clear();
    Add(CollectionMode::kList, c.address);
    EXPECT_EQ(web_.Requests().back(), c.firstPageOfScan);
    EXPECT_EQ(list_.Count(), 2u) << c.address;
  }
  // `log_` is not cleared between cases, so index 0 is the first case's total.
  EXPECT_EQ(log_.Messages()[0], G("  共搜索到：7 个商品\r\n"));
}

TEST_F(AddToListTest, ListPageCounts) {
  // No page count but a search total that is not "0": one page.
  web_.Serve("http://s.test/category-1.htm", ListFirstPage("15", ""));
  Add(CollectionMode::kList, "http://s.test/category-1.htm");
  const std::vector<std::string> messages = log_.Messages();
  ASSERT_EQ(messages.size(), 5u);
  const std::string thread = G("  线程：") + messages[2].substr(G("  线程：").size(), 1);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          G("  共搜索到：15 个商品\r\n"),
                          G("  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n"),
                          thread + G("  正在读取宝贝列表 第：  1 /1 页\r\n"),
                          thread + G("  读取成功，成功提取了：  0  个宝贝\r\n"),
                          G("  宝贝下载完成 【共提取了：  0  个宝贝】\r\n")}));
  EXPECT_EQ(
      web_.Requests().back(),
      "http://s.test/search.htm?&search=y&catId=1&viewType=grid&orderType=_hotsell&pageNum=1");
}

TEST_F(AddToListTest, ListWithNothingFoundOrNothingFetched) {
  // A total of " 0 " with no page count ends the scan after the front page.
  web_.Serve("http://s.test/category-2.htm", ListFirstPage(" 0 ", ""));
  Add(CollectionMode::kList, "http://s.test/category-2.htm");
  EXPECT_EQ(log_.Messages(), (std::vector<std::string>{G("  共搜索到：0 个商品\r\n"),
                                                       G("  该分类未识别到宝贝！\r\n")}));
  EXPECT_EQ(web_.Requests().size(), 1u);

  // An empty page is reported and then scanned as one page.
  Add(CollectionMode::kList, "http://s.test/category-3.htm");
  const std::vector<std::string> messages = log_.Messages();
  ASSERT_GE(messages.size(), 5u);
  // `log_` still holds the two lines above, so index 2 is the first line of this second `Add`.
  EXPECT_EQ(messages[2], G("  店铺地址输入不正确，未识别到宝贝！1\r\n"));
  EXPECT_EQ(messages[3], G("  共搜索到： 个商品\r\n"));
  EXPECT_EQ(
      web_.Requests().back(),
      "http://s.test/search.htm?&search=y&catId=3&viewType=grid&orderType=_hotsell&pageNum=1");
}

// No usable key means one refusal line each and no fetch. The third input is not an address at
// all.
TEST_F(AddToListTest, ListAddressesWithoutKeyAreRefused) {
  for (const std::string address :
       {"http://s.test/search.htm?scid=778&x=y", "http://s.test/index.htm", "请输入列表地址"}) {
    Add(CollectionMode::kList, G(address.c_str()));
  }
  EXPECT_TRUE(web_.Requests().empty());
  EXPECT_EQ(log_.Messages(),
            std::vector<std::string>(3, G("  分类地址输入不正确，未识别到宝贝！\r\n")));
}

// A fetcher whose pages from `holdFrom` on wait until the scan is stopped, as a stalled server
// would; the earlier pages come at once.
class StallingWeb {
 public:
  // A page is held when its number after "pageNum=" is at least `holdFrom`. The front page has no
  // "pageNum=" and always passes through to `web`.
  StallingWeb(FakeWeb& web, int holdFrom) : web_(web), holdFrom_(holdFrom) {}
  PageFetcher Fetcher() {
    return [this](const std::string& address, std::stop_token stop) {
      const std::size_t at = address.find("pageNum=");
      if (at != std::string::npos && std::stoi(address.substr(at + 8)) >= holdFrom_) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        held_.fetch_add(1);
        // The predicate never becomes true, so only a stop request on `stop` ends this wait.
        // `held_` is raised before the wait, so `Held` counts fetches that have entered the hold.
        stopped.wait(lock, stop, [] { return false; });
        return std::string();
      }
      // Pages below `holdFrom_` are answered and recorded by the wrapped `FakeWeb`.
      return web_.Fetcher()(address, stop);
    };
  }
  int Held() const { return held_.load(); }

 private:
  FakeWeb& web_;
  const int holdFrom_;
  std::atomic<int> held_{0};
};

TEST_F(AddToListTest, AddToListReturnsAtOnceAndAStoppedScanKeepsItsRows) {
  web_.Serve("http://shop.test/page/offerlist.htm", ShopFirstPage("230", "12"));
  for (int n = 1; n <= 12; ++n) {
    web_.Serve("http://shop.test/page/offerlist.htm?&pageNum=" + std::to_string(n),
               WangpuPage(n, 20));
  }
  // With 20 rows per page, the five pages that come give 5 × 20 = 100 rows.
  StallingWeb stalling(web_, 6);  // pages 1 to 5 come, 6 and later hang
  Collector collector(list_, TestAddresses(), client_, &log_, base::InlineExecutor(),
                      stalling.Fetcher());
  ScanHandle handle =
      collector.AddToList(FixedCollectionInput(CollectionMode::kShop, "http://shop.test/"));
  // The caller's thread is free while the scan waits on the network.
  EXPECT_FALSE(handle.Ended());
  // Stop only once as many fetches are held as there are scanner threads, so no thread is free to
  // take another page when `Stop` is called.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return stalling.Held() >= kScannerThreads; }));
  collector.Stop();
  handle.Wait();

  // The rows of the five pages that came stay; the scan reports its end, stopped.
  EXPECT_EQ(list_.Count(), 100u);
  ASSERT_EQ(log_.Ends().size(), 1u);
  EXPECT_TRUE(log_.Ends().front().stopped);
  EXPECT_EQ(log_.Ends().front().rowsAdded, 100u);
  // No completion line: not every page was read.
  for (const std::string& message : log_.Messages()) {
    EXPECT_EQ(message.find(G("宝贝下载完成")), std::string::npos) << message;
  }
  // A new AddToList after a stop works as usual.
  list_.Clear();
  // Served only after `handle.Wait()`, while no scan runs.
  web_.Serve("http://detail.test/offer/9.html", "<title>T</title> offer_id:\"9\",");
  collector
      .AddToList(FixedCollectionInput(CollectionMode::kSingle, "http://detail.test/offer/9.html"))
      .Wait();
  EXPECT_EQ(list_.Count(), 1u);
}

TEST_F(AddToListTest, DestroyingACollectorStopsWhatItStarted) {
  web_.Serve("http://shop.test/page/offerlist.htm", ShopFirstPage("230", "12"));
  // Only the front page is answered, so every scanner thread ends up held and the end event can
  // only come from the stop the destructor makes.
  StallingWeb stalling(web_, 1);  // every listing page hangs
  ScanHandle handle;
  {
    Collector collector(list_, TestAddresses(), client_, &log_, base::InlineExecutor(),
                        stalling.Fetcher());
    handle = collector.AddToList(FixedCollectionInput(CollectionMode::kShop, "http://shop.test/"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stalling.Held() >= kScannerThreads; }));
  }
  // The destructor stopped the scan and waited for its threads, which handed on their events.
  EXPECT_TRUE(handle.Ended());
  ASSERT_EQ(log_.Ends().size(), 1u);
  EXPECT_TRUE(log_.Ends().front().stopped);
}

// Two scans at once: each fetches its own pages, whatever the other was started with.
TEST_F(AddToListTest, ScansKeepTheirOwnParameters) {
  std::mutex mutex;
  std::condition_variable bothStarted;
  int started = 0;
  FakeWeb& web = web_;
  for (const std::string host : {"a.test", "b.test"}) {
    web.Serve("http://" + host + "/page/offerlist.htm", ShopFirstPage("9", "6"));
    for (int n = 1; n <= 6; ++n) {
      web.Serve("http://" + host + "/page/offerlist.htm?&pageNum=" + std::to_string(n),
                WangpuPage(n, 1));
    }
  }
  PageFetcher inner = web.Fetcher();
  // Captures the locals by reference. They are declared before the collector's block and outlive
  // it, since the destructor joins every thread that could call this.
  PageFetcher fetch = [&](const std::string& address, std::stop_token stop) {
    if (address.find("pageNum=") != std::string::npos) {
      std::unique_lock lock(mutex);
      bothStarted.wait(lock, [&] { return started == 2; });  // hold pages until both started
    }
    return inner(address, stop);
  };
  {
    Collector collector(list_, TestAddresses(), client_, &log_, base::InlineExecutor(), fetch);
    ScanHandle first =
        collector.AddToList(FixedCollectionInput(CollectionMode::kShop, "http://a.test/"));
    ScanHandle second =
        collector.AddToList(FixedCollectionInput(CollectionMode::kShop, "http://b.test/"));
    {
      std::lock_guard lock(mutex);
      // Set under the mutex before notifying, so a fetch that checks the predicate after this
      // cannot miss the change.
      started = 2;
    }
    bothStarted.notify_all();
    first.Wait();
    second.Wait();
  }
  std::vector<std::string> requests = web.Requests();
  std::sort(requests.begin(), requests.end());
  std::vector<std::string> expected;
  for (const std::string host : {"a.test", "b.test"}) {
    expected.push_back("http://" + host + "/page/offerlist.htm");
    for (int n = 1; n <= 6; ++n) {
      expected.push_back("http://" + host + "/page/offerlist.htm?&pageNum=" + std::to_string(n));
    }
  }
  std::sort(expected.begin(), expected.end());
  // Each host's front page and six pages appear exactly once, with no page fetched under the other
  // scan's host.
  EXPECT_EQ(requests, expected);
  EXPECT_EQ(list_.Count(), 12u);
  // One completion line per scan. Each counts the list when its scan ends, so the scan that ended
  // second counts every row of both; the two lines may reach the log in either order.
  std::vector<std::string> completions;
  for (const std::string& message : log_.Messages()) {
    if (message.find(G("  宝贝下载完成")) != std::string::npos) completions.push_back(message);
  }
  ASSERT_EQ(completions.size(), 2u);
  const std::string all = G("  宝贝下载完成 【共提取了：  12  个宝贝】\r\n");
  EXPECT_TRUE(completions.front() == all || completions.back() == all)
      << completions.front() << completions.back();
}

}  // namespace
}  // namespace collect
