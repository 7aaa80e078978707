// Link collection against the offline sandbox: real fetches, the sandbox's shops and lists, its
// request log.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "LogRecorder.h"
#include "base/CodePage.h"
#include "base/Text.h"
#include "cli/CollectCommand.h"
#include "collect/AddToList.h"
#include "items/ListFile.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace items {
// Readable rows in failure messages.
inline void PrintTo(const ItemRow& row, std::ostream* os) {
  *os << "{" << row.name << " | " << row.price << " | " << row.address << " | " << row.id << "}";
}
}  // namespace items

namespace collect {
namespace {

using sandbox::TheCatalogue;

// Expected log messages are written as UTF-8 literals and passed through base::Gbk here, so they
// can be compared with what LogRecorder holds.
std::string G(const char* utf8) {
  return base::Gbk(utf8);
}

const std::string kMarket = "http://item.market.test/item.htm?id=";

// Collectors and the command get kMarket as the market item page, so a non-plain row's address is
// simply kMarket followed by the offer ID.
net::Addresses TestAddresses() {
  net::Addresses addresses;
  addresses.marketItemPage = kMarket;
  return addresses;
}

// The rows a scan of every page of the listing should add, in page order.
std::vector<items::ItemRow> ExpectedRows(const sandbox::Listing& listing, int port) {
  std::vector<items::ItemRow> rows;
  // Pages are numbered from 1 to PageCount inclusive, which matches the pageNum values the shop
  // test expects in request targets.
  for (int page = 1; page <= listing.PageCount(); ++page) {
    const std::vector<std::size_t> onPage = listing.OffersOnPage(page);
    // If the third offer on a page has no list price, row three takes the fourth offer's price and
    // the page's last row gets "", because there are fewer prices than links.
    std::vector<std::string> prices;  // paired with the links by position only
    for (std::size_t index : onPage) {
      if (!TheCatalogue().offers[index].listPrice.empty()) {
        prices.push_back(TheCatalogue().offers[index].listPrice);
      }
    }
    for (std::size_t i = 0; i < onPage.size(); ++i) {
      const sandbox::Offer& offer = TheCatalogue().offers[onPage[i]];
      // Position counts links across the whole listing, so with a pageSize of 20 the sixth link on
      // page 2 (i = 5) is position 25; bareIdLink is compared against that number.
      const std::size_t position = (page - 1) * listing.pageSize + i;
      if (listing.layout == sandbox::Layout::kNewTmall &&
          static_cast<int>(position) == listing.bareIdLink) {
        continue;  // a link without "&" after its ID adds no row
      }
      items::ItemRow row;
      row.name = base::Utf8ToGbk(offer.listTitle);
      row.id = offer.offerId;
      row.price = i < prices.size() ? prices[i] : "";
      row.address = listing.layout == sandbox::Layout::kPlain
                        ? "http://" + std::string(sandbox::kProductHost) + ":" +
                              std::to_string(port) + "/offer/" + offer.offerId + ".html"
                        : kMarket + offer.offerId;
      rows.push_back(row);
    }
  }
  return rows;
}

// Rows are ordered by ID, then by name, so comparisons do not depend on the order in which pages
// were fetched or added.
std::vector<items::ItemRow> Sorted(std::vector<items::ItemRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const items::ItemRow& a, const items::ItemRow& b) {
    return a.id != b.id ? a.id < b.id : a.name < b.name;
  });
  return rows;
}

// FindShop may return null; the EXPECT reports the missing host before the dereference.
const sandbox::Shop& ShopNamed(const std::string& host) {
  const sandbox::Shop* shop = TheCatalogue().FindShop(host);
  EXPECT_NE(shop, nullptr) << host;
  return *shop;
}

class CollectSandboxTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the waits of a real network.
  CollectSandboxTest() {
    // The two delays (1 ms and 5 ms) replace the client's usual retry waits, so retried sandbox
    // failures do not slow the suite.
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  ScanHandle Collect(CollectionMode mode, const std::string& address) {
    // Each call builds a fresh Collector over the fixture's shared list, client and log, so rows
    // and messages build up across calls unless a test clears list_.
    Collector collector(list_, TestAddresses(), client_, &log_, base::InlineExecutor());
    ScanHandle handle = collector.AddToList(FixedCollectionInput(mode, address));
    // Waiting before returning lets callers inspect the list and the log only after the scan has
    // finished.
    handle.Wait();
    return handle;
  }

  std::vector<std::string> TargetsFor(const std::string& host) const {
    std::vector<std::string> targets;
    for (const testsupport::LoggedRequest& request : sandbox_.Requests()) {
      // rfind with position 0 is a prefix test, so a logged host such as "shop1.localhost:8123",
      // which carries a port, still matches "shop1.localhost".
      if (request.host.rfind(host, 0) == 0) targets.push_back(request.target);
    }
    return targets;
  }

  // The sandbox process is a member, so every test in this fixture has its own server and its own
  // request log.
  testsupport::SandboxProcess sandbox_;
  net::Client client_;
  LogRecorder log_;
  items::ItemList list_;
};

TEST_F(CollectSandboxTest, SingleProductPageVariants) {
  const sandbox::Listing& listing = ShopNamed("shop1.localhost").listing;
  // Only the first four offers of shop1's listing are tried, one per product page variant.
  for (int i = 0; i < 4; ++i) {
    const sandbox::Offer& offer = TheCatalogue().offers[listing.offers[i]];
    const std::string address =
        sandbox_.HostUrl(std::string(sandbox::kProductHost)) + "/offer/" + offer.offerId + ".html";
    // The list is cleared each round, so each count reflects one address; the log is not cleared,
    // which is why a single message is expected at the end.
    list_.Clear();
    Collect(CollectionMode::kSingle, address);
    if (offer.productPage == sandbox::ProductPageVariant::kNoOfferIdMarker) {
      EXPECT_EQ(list_.Count(), 0u);
      EXPECT_EQ(log_.Messages().back(), G("  地址输入不正确，未识别到宝贝！\r\n"));
    } else {
      ASSERT_EQ(list_.Count(), 1u) << i;
      EXPECT_EQ(list_.Row(0),
                (items::ItemRow{base::Utf8ToGbk(offer.listTitle), "", address, offer.offerId}));
    }
  }
  // Only the page without the marker logged anything.
  EXPECT_EQ(log_.Messages().size(), 1u);
}

TEST_F(CollectSandboxTest, ShopOfTwelvePagesFetchesEachPageOnce) {
  const sandbox::Listing& listing = ShopNamed("shop1.localhost").listing;
  // The shop must have twelve pages, or the expected targets and message counts below would not
  // hold.
  ASSERT_EQ(listing.PageCount(), 12);
  Collect(CollectionMode::kShop, sandbox_.HostUrl("shop1.localhost") + "/index.htm");

  std::vector<std::string> targets = TargetsFor("shop1.localhost");
  std::vector<std::string> expected = {"/page/offerlist.htm"};
  // Each page is expected once, with the "?&pageNum=" form, along with the plain listing page;
  // sorting both lists tolerates any fetch order.
  for (int n = 1; n <= 12; ++n)
    expected.push_back("/page/offerlist.htm?&pageNum=" + std::to_string(n));
  std::sort(targets.begin(), targets.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(targets, expected);

  const std::vector<items::ItemRow> expectedRows = ExpectedRows(listing, sandbox_.Port());
  ASSERT_EQ(expectedRows.size(), 230u);
  // With 20 links per page, index 39 is the last link of page 2, the one left without a price.
  EXPECT_EQ(expectedRows[39].price, "");  // page 2: 20 links, 19 prices
  EXPECT_EQ(Sorted(list_.Rows()), Sorted(expectedRows));

  const std::vector<std::string> messages = log_.Messages();
  // Two opening lines, two lines for each of the twelve pages, and one closing line.
  ASSERT_EQ(messages.size(), 2u + 24u + 1u);
  EXPECT_EQ(messages[0], G("  共搜索到：230 个商品\r\n"));
  EXPECT_EQ(messages[1], G("  宝贝页码从第 1 页到第  12  页下载，总页码数是 12 页！\r\n"));
  EXPECT_EQ(messages.back(), G("  宝贝下载完成 【共提取了：  230  个宝贝】\r\n"));
  // The completion message must appear exactly once, not once per page.
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.find(G("宝贝下载完成")) != m.npos; }),
            1);
}

TEST_F(CollectSandboxTest, OtherShopLayouts) {
  for (const std::string host : {"shop2.localhost", "shop3.localhost", "shop4.localhost"}) {
    const sandbox::Listing& listing = ShopNamed(host).listing;
    list_.Clear();
    Collect(CollectionMode::kShop, sandbox_.HostUrl(host) + "/");
    // shop2's first page also carries "新天猫" links and is still read as "旺铺"; shop4's fifth
    // link has no "&" after its ID.
    const std::vector<items::ItemRow> expected = ExpectedRows(listing, sandbox_.Port());
    EXPECT_EQ(Sorted(list_.Rows()), Sorted(expected)) << host;
    // A listing with a bare-ID link (bareIdLink >= 0) yields one row fewer than it has offers.
    EXPECT_EQ(expected.size(), listing.offers.size() - (listing.bareIdLink >= 0 ? 1 : 0));
  }
}

TEST_F(CollectSandboxTest, CategoryListsOfEveryKind) {
  const sandbox::Catalogue& catalogue = TheCatalogue();
  // Every case targets the catalogue's list host, so each case's URL is built from the same base.
  const std::string base = sandbox_.HostUrl(catalogue.listHost);
  struct Case {
    std::string address;
    sandbox::ListKind kind;
    std::string key;
    std::string firstPageTarget;
  };
  const std::vector<Case> cases = {
      {base + "/search.htm?search=y&scid=1001&viewType=grid", sandbox::ListKind::kScid, "1001",
       "/search.htm?&search=y&scid=1001&viewType=grid&orderType=_hotsell&pageNum=1"},
      {base + "/search.htm?search=y&catId=2002&viewType=grid", sandbox::ListKind::kCatId, "2002",
       "/search.htm?&search=y&catId=2002&viewType=grid&orderType=_hotsell&pageNum=1"},
      // No page count, a search total of 8: one page.
      {base + "/category-2003.htm", sandbox::ListKind::kCatId, "2003",
       "/search.htm?&search=y&catId=2003&viewType=grid&orderType=_hotsell&pageNum=1"},
      {base + "/page/offerlist_3001.htm", sandbox::ListKind::kAddress, "/page/offerlist_3001.htm",
       "/page/offerlist_3001.htm?&pageNum=1"},
      {base + "/search.htm?keywords=special", sandbox::ListKind::kAddress,
       "/search.htm?keywords=special", "/search.htm?keywords=special?&pageNum=1"},
  };
  for (const Case& c : cases) {
    const sandbox::CategoryList* list = catalogue.FindList(c.kind, c.key);
    ASSERT_NE(list, nullptr) << c.key;
    list_.Clear();
    // Requests are cleared per case, so the counts below cover only this address.
    sandbox_.ClearRequests();
    const ScanHandle handle = Collect(CollectionMode::kList, c.address);
    // Started is checked separately, so a case that never began fails here and not only on a row
    // mismatch.
    EXPECT_TRUE(handle.Started()) << c.address;
    EXPECT_EQ(Sorted(list_.Rows()), Sorted(ExpectedRows(list->listing, sandbox_.Port())))
        << c.address;
    // Every request since ClearRequests went to the list host (one with a second "?" in its target
    // is logged before its headers are read, so without a host).
    std::vector<std::string> targets;
    for (const testsupport::LoggedRequest& request : sandbox_.Requests()) {
      targets.push_back(request.target);
    }
    // The first page is fetched once, even though the given address is fetched as well.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), c.firstPageTarget), 1) << c.address;
    // One request for the given address plus one per page; for category-2003, with one page, that
    // makes two.
    EXPECT_EQ(targets.size(), 1u + list->listing.PageCount()) << c.address;
  }
}

TEST_F(CollectSandboxTest, EmptyCategoryIsReportedAndNotScanned) {
  Collect(CollectionMode::kList, sandbox_.HostUrl("list.localhost") + "/category-2004.htm");
  EXPECT_EQ(log_.Messages(), (std::vector<std::string>{G("  共搜索到：0 个商品\r\n"),
                                                       G("  该分类未识别到宝贝！\r\n")}));
  // Only the category address itself is fetched; no listing page is requested.
  EXPECT_EQ(sandbox_.Requests().size(), 1u);
}

// The command: import, collect, export back to the same file; log lines on stdout in UTF-8.
class CollectCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process ID and test name, so parallel runs and different
    // tests never share files; any leftovers are removed before the directory is recreated.
    dir_ = std::filesystem::temp_directory_path() /
           ("quillark-collect-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  int Run(const std::string& mode, const std::string& address, const std::string& listFile,
          std::string* out = nullptr) {
    cli::CollectArgs args;
    args.mode = mode;
    args.address = address;
    args.listFile = listFile;
    args.addresses.marketItemPage = kMarket;
    ::testing::internal::CaptureStdout();
    // Stdout is captured only around RunCollect, so the returned text holds the command's output
    // and nothing else.
    const int code = cli::RunCollect(args);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return code;
  }

  std::filesystem::path dir_;
};

TEST_F(CollectCommandTest, AddsToTheListFileAndPrintsTheLog) {
  testsupport::SandboxProcess sandbox;
  const std::string path = (dir_ / "list.txt").string();
  { std::ofstream(path, std::ios::binary) << "old||1||2.00||http://x.test/1\r\n"; }
  std::string out;
  // Exit code 0 is expected when the scan ran, even though the list file already existed.
  EXPECT_EQ(Run("shop", sandbox.HostUrl("shop3.localhost") + "/", path, &out), 0);

  const sandbox::Listing& listing = ShopNamed("shop3.localhost").listing;
  items::ItemList list;
  ASSERT_TRUE(items::ImportList(list, path).ok());
  std::vector<items::ItemRow> rows = list.Rows();
  ASSERT_EQ(rows.size(), 1 + listing.offers.size());
  EXPECT_EQ(rows[0], (items::ItemRow{"old", "2.00", "http://x.test/1", "1"}));
  // The imported row keeps first place; the collected rows follow it in any order.
  EXPECT_EQ(Sorted({rows.begin() + 1, rows.end()}), Sorted(ExpectedRows(listing, sandbox.Port())));

  // One UTF-8 line per log line, the time first.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    // When out ends with '\n', start reaches out.size() and the loop stops without adding an empty
    // last line.
    start = end == std::string::npos ? out.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 2u + 2u * listing.PageCount() + 1u) << out;
  EXPECT_NE(lines[0].find("年"), std::string::npos);
  // Cutting at the first double space drops the time prefix, leaving only the message text.
  EXPECT_EQ(lines[0].substr(lines[0].find("  ")), "  共搜索到：33 个商品");
  EXPECT_EQ(lines.back().substr(lines.back().find("  ")),
            "  宝贝下载完成 【共提取了：  34  个宝贝】");
  // Stdout lines end in "\n" only, with no "\r".
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST_F(CollectCommandTest, UsageErrorsAndUnreadableListFile) {
  const std::string path = (dir_ / "list.txt").string();
  // An unknown mode, an empty address or an empty list path are usage errors, returned as 2 before
  // any file is created.
  EXPECT_EQ(Run("shops", "http://a.test/", path), 2);
  EXPECT_EQ(Run("single", "", path), 2);
  EXPECT_EQ(Run("single", "http://a.test/", ""), 2);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A failure is a log line and the command still ran; with nothing collected no file is written.
  std::string out;
  // An address without a scheme is reported in the log, and the command still exits 0.
  EXPECT_EQ(Run("shop", "a.test/", path, &out), 0);
  EXPECT_NE(out.find("  店铺地址输入不正确，未识别到宝贝！"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A list file that exists but cannot be read is neither used nor overwritten.
  const std::string directory = (dir_ / "a-directory").string();
  std::filesystem::create_directory(directory);
  // A directory given as the list file makes the command exit 1, and the directory is left in
  // place.
  EXPECT_EQ(Run("shop", "a.test/", directory), 1);
  EXPECT_TRUE(std::filesystem::is_directory(directory));
}

// An address that cannot be reached collects nothing, says why and exits 1; the list file stays as
// it was.
TEST_F(CollectCommandTest, AnUnreachableShopExitsOneAndLeavesTheListFile) {
  const std::string path = (dir_ / "list.txt").string();
  { std::ofstream(path, std::ios::binary) << "old||1||2.00||http://x.test/1\r\n"; }
  std::string out;
  int port = 0;
  {
    testsupport::SandboxProcess gone;  // its port, free once it has ended
    // The port is read while the sandbox runs; the closing brace ends the process, so connecting
    // to the port afterwards fails.
    port = gone.Port();
  }
  const std::string nobody = "http://127.0.0.1:" + std::to_string(port) + "/";
  ::testing::internal::CaptureStderr();
  // Stderr gets a short reason and stdout gets the log line with the address, so both are checked.
  EXPECT_EQ(Run("shop", nobody, path, &out), 1);
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("无法打开地址，没有采集：无法连接"), std::string::npos) << error;
  EXPECT_NE(out.find("  无法打开地址（无法连接）：" + nobody), std::string::npos) << out;
  // Exit code 1 here leaves the file byte-for-byte unchanged.
  EXPECT_EQ(testsupport::ReadBytes(path), "old||1||2.00||http://x.test/1\r\n");
}

// A shop reached over https, with the sandbox's test authority trusted, gives the rows it gives
// over http (the scheme and port of the product addresses aside).
TEST(CollectHttpsTest, AShopOverHttpsGivesTheRowsOfHttp) {
  if (!testsupport::SandboxSpeaksTls()) GTEST_SKIP() << "this build's sandbox has no https";
  auto collect = [](testsupport::SandboxProcess& sandbox) {
    net::Client client;
    // Only this client trusts the sandbox's CA file; the plain sandbox ignores it.
    client.SetCaFile(sandbox.CaFile());
    LogRecorder log;
    items::ItemList list;
    {
      // The collector lives in its own block, so it is destroyed before the list is read.
      Collector collector(list, TestAddresses(), client, &log, base::InlineExecutor());
      collector
          .AddToList(
              FixedCollectionInput(CollectionMode::kShop, sandbox.HostUrl("shop1.localhost") + "/"))
          .Wait();
    }
    std::vector<items::ItemRow> rows = list.Rows();
    const std::string port = ":" + std::to_string(sandbox.Port());
    for (items::ItemRow& row : rows) {
      // The scheme is normalized and the run-specific port is replaced with ":PORT", so rows from
      // the two sandboxes, on different ports, can compare equal.
      row.address = base::ReplaceAllGbk(base::ReplaceAllGbk(row.address, "https://", "http://"),
                                        port, ":PORT");
    }
    return Sorted(rows);
  };
  testsupport::SandboxProcess plain;
  testsupport::SandboxProcess tls(testsupport::Scheme::kHttps);
  const std::vector<items::ItemRow> overHttp = collect(plain);
  EXPECT_EQ(overHttp.size(), 230u);
  EXPECT_EQ(collect(tls), overHttp);
  // Every request the https sandbox logged names shop1.localhost as its host.
  for (const auto& request : tls.Requests()) EXPECT_EQ(request.host.find("shop1.localhost"), 0u);
}

// Through the real client: a listing page that never comes (time-out 90 s) does not hold a stop or
// the collector's end. Both take moments; the 10 s limits are a margin for a loaded machine, far
// below the time-out.
TEST(CollectStallTest, StopAndDestructionDoNotWaitForStalledPages) {
  // The sandbox holds every request for /page/offerlist.htm open without answering.
  testsupport::SandboxProcess sandbox({"--stall", "/page/offerlist.htm"});
  net::Client client;
  client.SetTimeoutSeconds(90);
  LogRecorder log;
  items::ItemList list;
  const std::string address = sandbox.HostUrl("shop1.localhost") + "/";
  auto waitForStalls = [&](std::size_t count) {
    // WaitUntil polls InFlight, so Stop and destruction happen only once a page fetch is actually
    // hanging.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return client.InFlight() >= count; }));
  };

  Collector collector(list, TestAddresses(), client, &log, base::InlineExecutor());
  ScanHandle handle = collector.AddToList(FixedCollectionInput(CollectionMode::kShop, address));
  waitForStalls(1);
  auto start = std::chrono::steady_clock::now();
  handle.Stop();
  handle.Wait();
  // Stop plus Wait must finish in well under the 90 s time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(log.Ends().size(), 1u);
  // The one end recorded is marked stopped, and no rows were added.
  EXPECT_TRUE(log.Ends().front().stopped);
  EXPECT_EQ(list.Count(), 0u);

  {
    Collector doomed(list, TestAddresses(), client, &log, base::InlineExecutor());
    doomed.AddToList(FixedCollectionInput(CollectionMode::kShop, address));
    waitForStalls(1);
    // Timing starts just before the closing brace, so it measures the destruction of doomed while
    // its fetch is stalled.
    start = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Destroying a collector in mid-scan still records an end, making two in total.
  EXPECT_EQ(log.Ends().size(), 2u);
  // No request is left open on the shared client after both collectors are done.
  EXPECT_EQ(client.InFlight(), 0u);
}

}  // namespace
}  // namespace collect
