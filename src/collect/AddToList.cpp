#include "collect/AddToList.h"

#include <algorithm>
#include <utility>

#include "base/CodePage.h"
#include "base/Text.h"
#include "base/Time.h"
#include "net/WebFetch.h"

namespace collect {
namespace {

struct CollectTexts {
  std::string noProduct = base::Gbk("  地址输入不正确，未识别到宝贝！\r\n");
  std::string badShop = base::Gbk("  店铺地址输入不正确，未识别到宝贝！\r\n");
  std::string badList = base::Gbk("  分类地址输入不正确，未识别到宝贝！\r\n");
  std::string emptyListPage = base::Gbk("  店铺地址输入不正确，未识别到宝贝！1\r\n");
  std::string noPages = base::Gbk("  该分类未识别到宝贝！\r\n");
  std::string foundStart = base::Gbk("  共搜索到：");
  std::string foundEnd = base::Gbk(" 个商品\r\n");
  std::string pagesStart = base::Gbk("  宝贝页码从第 1 页到第  ");
  std::string pagesMiddle = base::Gbk("  页下载，总页码数是 ");
  std::string pagesEnd = base::Gbk(" 页！\r\n");
  // Markers on the listing pages.
  std::string offerCountEnd = base::Gbk("</em>条");
  std::string searchTotalStart = base::Gbk("共搜索到<em>");
  std::string searchTotalEnd = base::Gbk("</span></em>个符合条件的产品");
  std::string pageCountEnd = base::Gbk("</em>页");
};

const CollectTexts& Texts() {
  static const CollectTexts texts;
  return texts;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The page count text of a listing page, untrimmed; its number decides whether there are pages.
std::string PageCountText(const std::string& page) {
  std::string pages = base::ExtractBetween(page, "<em class=\"page-count\">", Texts().pageCountEnd);
  if (pages.empty()) pages = base::ExtractBetween(page, "<b class=\"ui-page-s-len\">", "</b>");
  return pages;
}

std::string SearchTotal(const std::string& page) {
  return base::Trim(base::ExtractBetween(page, Texts().searchTotalStart, Texts().searchTotalEnd));
}

}  // namespace

std::string ModeText(CollectionMode mode) {
  switch (mode) {
    case CollectionMode::kSingle:
      return base::Gbk("单品");
    case CollectionMode::kList:
      return base::Gbk("列表");
    case CollectionMode::kShop:
      return base::Gbk("店铺");
    case CollectionMode::kUnset:
      break;
  }
  return {};
}

ListAddress RecogniseListAddress(std::string_view address) {
  // The tests look at the untrimmed address, case-sensitively; a later match overrides an earlier.
  ListAddress result;
  if (Contains(address, "scid=")) {
    result = {1, base::Trim(base::ExtractBetween(address, "&scid=", "&"))};
  }
  if (Contains(address, "catId=")) {
    result = {2, base::Trim(base::ExtractBetween(address, "&catId=", "&"))};
  }
  if (Contains(address, "category-")) {
    result = {2, base::Trim(base::ExtractBetween(address, "category-", "."))};
  }
  if (Contains(address, "offerlist_") || Contains(address, "keywords=")) {
    result = {3, base::Trim(address)};
  }
  return result;
}

Collector::Collector(items::ItemList& list, net::Addresses addresses, LogSink log,
                     PageFetcher fetch)
    : list_(list), addresses_(std::move(addresses)), fetch_(std::move(fetch)) {
  if (!fetch_) {
    fetch_ = [](const std::string& address) { return net::WebFetch(address); };
  }
  // Lines come from this thread and from up to five scanner threads per scan; hand them on one at
  // a time.
  if (log) {
    auto mutex = std::make_shared<std::mutex>();
    log_ = [mutex, sink = std::move(log)](const std::string& line) {
      std::lock_guard lock(*mutex);
      sink(line);
    };
  }
}

Collector::~Collector() {
  std::lock_guard lock(scansMutex_);
  for (const auto& scan : scans_) scan->Wait();
}

void Collector::Log(const std::string& message) const {
  if (log_) log_(base::DateTimeTextNow() + message);
}

ScanHandle Collector::AddToList(const CollectionInput& input) {
  const std::string address = input.AddressText();
  if (base::Trim(address).empty()) return {};
  switch (input.Mode()) {
    case CollectionMode::kSingle:
      AddSingle(address);
      return {};
    case CollectionMode::kShop:
      return AddShop(address);
    case CollectionMode::kList:
      return AddList(address);
    case CollectionMode::kUnset:
      break;
  }
  return {};
}

void Collector::AddSingle(const std::string& address) {
  const CollectTexts& texts = Texts();
  const std::string page = base::PageTextOf(fetch_(address));
  const std::string id = base::ExtractBetween(page, "offer_id:\"", "\",");
  if (base::Trim(id).empty()) {
    Log(texts.noProduct);
    return;
  }
  std::string title = base::ExtractBetween(page, "<title>", "</title>");
  if (title.empty()) title = base::ExtractBetween(page, "<title >", "</title>");
  if (base::Trim(title).empty()) {
    Log(texts.noProduct);
    return;
  }
  list_.Append(items::ItemRow{title, std::string(), address, id});
}

ScanHandle Collector::AddShop(const std::string& address) {
  const CollectTexts& texts = Texts();
  const std::string shopHost = base::Trim(base::ExtractBetween(address, "http://", "/"));
  const auto& detailHosts = addresses_.detailHosts;
  if (shopHost.empty() ||
      std::find(detailHosts.begin(), detailHosts.end(), shopHost) != detailHosts.end()) {
    Log(texts.badShop);
    return {};
  }
  const std::string page = base::PageTextOf(fetch_("http://" + shopHost + "/page/offerlist.htm"));
  if (page.empty()) Log(texts.badShop);  // and go on: no page count is found below
  Log(texts.foundStart +
      base::Trim(base::ExtractBetween(page, "offer-count\">", texts.offerCountEnd)) +
      texts.foundEnd);

  const std::string pages = PageCountText(page);
  if (base::NumberOf(pages) == 0) {
    Log(texts.noPages);
    return {};
  }
  ScanParameters parameters;
  parameters.mode = CollectionMode::kShop;
  parameters.shopHost = shopHost;
  return StartScan(std::move(parameters), pages);
}

ScanHandle Collector::AddList(const std::string& address) {
  const CollectTexts& texts = Texts();
  const ListAddress list = RecogniseListAddress(address);
  if (list.key.empty()) {
    Log(texts.badList);
    return {};
  }
  const std::string page = base::PageTextOf(fetch_(address));
  if (page.empty()) Log(texts.emptyListPage);  // and go on
  const std::string shopHost = base::Trim(base::ExtractBetween(address, "http://", "/"));

  std::string count = base::Trim(base::ExtractBetween(page, "offer-count\">", texts.offerCountEnd));
  if (count.empty()) count = SearchTotal(page);
  Log(texts.foundStart + count + texts.foundEnd);

  std::string pages = PageCountText(page);
  if (base::NumberOf(pages) == 0) {
    // Without a page count a list is scanned as one page, unless the search found nothing.
    if (SearchTotal(page) == "0") {
      Log(texts.noPages);
      return {};
    }
    pages = "1";
  }
  ScanParameters parameters;
  parameters.mode = CollectionMode::kList;
  parameters.shopHost = shopHost;
  parameters.listKind = list.kind;
  parameters.listKey = list.key;
  return StartScan(std::move(parameters), pages);
}

ScanHandle Collector::StartScan(ScanParameters parameters, const std::string& pages) {
  const CollectTexts& texts = Texts();
  Log(texts.pagesStart + pages + texts.pagesMiddle + pages + texts.pagesEnd);
  parameters.pageTotal = base::IntegerOf(pages);
  parameters.marketItemPage = addresses_.marketItemPage;

  auto scan = std::make_shared<ListingScan>(std::move(parameters), list_, fetch_, log_);
  {
    std::lock_guard lock(scansMutex_);
    // Scans that have ended are let go; their threads have left their loops.
    std::erase_if(scans_, [](const auto& running) { return running->Ended(); });
    scans_.push_back(scan);
  }
  scan->Start();
  return ScanHandle(scan);
}

}  // namespace collect
