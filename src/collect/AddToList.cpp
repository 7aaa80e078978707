/*
 * Turns a front end's mode and address into background work that fills the item list. AddToList
 * records an Activity and starts its thread. That thread fetches the first page through FirstPage,
 * reads the product or the page count from it, and for shops and lists runs a ListingScan that
 * blocks the thread until the pages are read. Events go to the executor, and the thread's last act
 * hands over OnScanEnded, which also marks the shared ScanHandle state ended.
 */
#include "collect/AddToList.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

#include "base/CodePage.h"
#include "base/Text.h"
#include "base/Time.h"
#include "net/WebFetch.h"

namespace collect {
namespace {

// Built once by Texts() and shared by every activity thread. Each message starts with two spaces
// and ends with "\r\n", as the log line format expects, and the paired start and end pieces go
// around a number.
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
  std::string skippedStart = base::Gbk("  只采集新宝贝：跳过已采集的宝贝 ");
  std::string skippedEnd = base::Gbk(" 个\r\n");
  std::string unreachable = base::Gbk("  无法打开地址（");
  std::string unreachableTail = base::Gbk("）：");
};

// The scheme and the host[:port] of a shop or list address: an address that starts with "https://"
// is reached over https; any other is taken as http, its host found after its first "http://".
std::pair<std::string, std::string> SchemeAndHost(const std::string& address) {
  static constexpr std::string_view kHttps = "https://";
  // Only the first eight characters are lowercased, so the scheme test ignores case while the host
  // keeps the case it was typed in.
  if (base::ToLowerAscii(std::string_view(address).substr(0, kHttps.size())) == kHttps) {
    return {std::string(kHttps),
            base::Trim(base::ExtractBetween(address.substr(kHttps.size()), "", "/"))};
  }
  return {"http://", base::Trim(base::ExtractBetween(address, "http://", "/"))};
}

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
  // An address holding both "scid=" and "keywords=" ends as kind 3, with the whole trimmed address
  // as key, because the last test that matches writes the result.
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

struct ScanHandle::State {
  std::stop_source stop;
  mutable std::mutex mutex;
  mutable std::condition_variable endedChanged;
  bool ended = false;  // set once OnScanEnded has been delivered
};

bool ScanHandle::Ended() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->ended;
}

void ScanHandle::Wait() const {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  // The predicate guards against spurious wakeups. The ended flag is set by the task that delivers
  // OnScanEnded, so this returns only after the executor has run that task.
  state_->endedChanged.wait(lock, [this] { return state_->ended; });
}

void ScanHandle::Stop() const {
  if (state_) state_->stop.request_stop();
}

// One AddToList: its thread (the first fetch, then the scan it starts) and what it reports.
struct Collector::Activity {
  std::shared_ptr<ScanHandle::State> state = std::make_shared<ScanHandle::State>();
  std::size_t rowsAdded = 0;  // written by the activity's own thread only
  std::shared_ptr<const std::unordered_set<std::string>> skipIds;  // set before the thread starts
  std::size_t rowsSkipped = 0;                                     // the activity's thread only
  std::string unreachable;  // the activity's thread only: why its address could not be read
  std::thread thread;

  std::stop_token Token() const { return state->stop.get_token(); }
};

Collector::Collector(items::ItemList& list, net::Addresses addresses, net::Client& client,
                     CollectObserver* observer, base::Executor executor, PageFetcher fetch)
    : list_(list),
      addresses_(std::move(addresses)),
      fetch_(std::move(fetch)),
      observer_(observer),
      executor_(executor ? std::move(executor) : base::InlineExecutor()) {
  if (!fetch_) {
    fetch_ = [&client](const std::string& address, std::stop_token stop) {
      return net::WebFetch(client, address, std::move(stop));
    };
    fetchFirst_ = [&client](const std::string& address, std::stop_token stop) {
      return net::WebFetchResult(client, address, std::move(stop));
    };
  } else {
    // A fetcher of bytes only: an empty page is all a failure can be.
    fetchFirst_ = [fetch = fetch_](const std::string& address, std::stop_token stop) {
      net::FetchResult result;
      result.error = stop.stop_requested() ? net::FetchError::kCancelled : net::FetchError::kNone;
      result.body = fetch(address, stop);
      return result;
    };
  }
}

std::optional<std::string> Collector::FirstPage(const std::string& address, Activity& activity) {
  net::FetchResult result = fetchFirst_(address, activity.Token());
  // Checked after the fetch, so a stop during the request ends the activity quietly, without the
  // unreachable line.
  if (activity.Token().stop_requested()) return std::nullopt;  // stopped: nothing is looked at
  if (!result.Ok()) {
    const CollectTexts& texts = Texts();
    activity.unreachable = net::FetchErrorText(result.error) + texts.unreachableTail + address;
    Log(texts.unreachable + net::FetchErrorText(result.error) + texts.unreachableTail + address +
        "\r\n");
    return std::nullopt;
  }
  return base::PageTextOf(result.body);
}

Collector::~Collector() {
  // Stopping first cancels requests in flight, so the joins are short. The activity threads never
  // take activitiesMutex_, so joining while holding it cannot deadlock.
  Stop();
  std::lock_guard lock(activitiesMutex_);
  for (const auto& activity : activities_) {
    if (activity->thread.joinable()) activity->thread.join();
  }
}

void Collector::Stop() {
  std::lock_guard lock(activitiesMutex_);
  for (const auto& activity : activities_) activity->state->stop.request_stop();
}

void Collector::Report(base::Task task) const {
  // Without an observer, log lines and row reports never reach the executor; the end task in
  // AddToList goes to the executor directly.
  if (observer_) executor_(std::move(task));
}

void Collector::Log(const std::string& message) const {
  // The time prefix is taken now, on the reporting thread. The task captures the observer pointer
  // rather than this, so it does not touch the collector when the executor runs it.
  Report([observer = observer_, line = base::DateTimeTextNow() + message] {
    observer->OnLogLine(line);
  });
}

ScanHandle Collector::AddToList(const CollectionInput& input) {
  const std::string address = input.AddressText();
  const CollectionMode mode = input.Mode();
  // Returning a default handle here means Ended() is already true and no event follows.
  if (base::Trim(address).empty() || mode == CollectionMode::kUnset) return {};

  auto activity = std::make_shared<Activity>();
  std::lock_guard lock(activitiesMutex_);
  // Activities that have ended are let go; their threads have delivered their last event.
  std::erase_if(activities_, [](const std::shared_ptr<Activity>& old) {
    // Ended means the end task ran, and handing it over was the thread's last act, so the join
    // waits at most for that lambda to return.
    if (!ScanHandle(old->state).Ended()) return false;
    if (old->thread.joinable()) old->thread.join();
    return true;
  });
  activities_.push_back(activity);
  // Taken under the same lock as SetKnownOffers, so this activity keeps the set that was current
  // when it started, even if a later call replaces it.
  activity->skipIds = knownOffers_;
  // The raw pointer stays valid because activities_ holds the Activity until it has ended and been
  // joined, or until the destructor joins it.
  activity->thread = std::thread([this, mode, address, a = activity.get()] {
    Collect(mode, address, *a);
    if (a->skipIds) Log(Texts().skippedStart + std::to_string(a->rowsSkipped) + Texts().skippedEnd);
    // Read after all work is done: stopped is true whenever a stop was requested, even if every
    // page had already been read.
    const ScanEnd end{a->state->stop.stop_requested(), a->rowsAdded, a->unreachable};
    // Handed to executor_ directly, not through Report, so the ended flag gets set even without an
    // observer. Every scanner thread has left its loop by now, so this is the activity's last
    // event, and ended is set only after OnScanEnded returns.
    executor_([observer = observer_, end, state = a->state] {
      if (observer) observer->OnScanEnded(end);
      std::lock_guard ended(state->mutex);
      state->ended = true;
      state->endedChanged.notify_all();
    });
  });
  return ScanHandle(activity->state);
}

void Collector::SetKnownOffers(std::shared_ptr<const std::unordered_set<std::string>> ids) {
  std::lock_guard lock(activitiesMutex_);
  knownOffers_ = std::move(ids);
}

void Collector::Collect(CollectionMode mode, const std::string& address, Activity& activity) {
  switch (mode) {
    case CollectionMode::kSingle:
      AddSingle(address, activity);
      break;
    case CollectionMode::kShop:
      AddShop(address, activity);
      break;
    case CollectionMode::kList:
      AddList(address, activity);
      break;
    case CollectionMode::kUnset:
      break;
  }
}

void Collector::AddSingle(const std::string& address, Activity& activity) {
  const CollectTexts& texts = Texts();
  const std::optional<std::string> fetched = FirstPage(address, activity);
  if (!fetched) return;
  const std::string& page = *fetched;
  // The ID is the text between offer_id:" and ", in the page. It is trimmed only for the emptiness
  // test and stored as extracted.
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
  // A known ID counts as one skipped row and adds nothing, so the skip line reports 1.
  if (activity.skipIds && activity.skipIds->contains(id)) {
    activity.rowsSkipped = 1;
    return;
  }
  const std::size_t index = list_.Append(items::ItemRow{title, std::string(), address, id});
  activity.rowsAdded = 1;
  Report([observer = observer_, index] { observer->OnRowsAppended(index, 1); });
}

void Collector::AddShop(const std::string& address, Activity& activity) {
  const CollectTexts& texts = Texts();
  const auto [scheme, shopHost] = SchemeAndHost(address);
  const auto& detailHosts = addresses_.detailHosts;
  // An empty host, or one listed in addresses_.detailHosts, is refused before anything is fetched.
  if (shopHost.empty() ||
      std::find(detailHosts.begin(), detailHosts.end(), shopHost) != detailHosts.end()) {
    Log(texts.badShop);
    return;
  }
  const std::optional<std::string> fetched =
      FirstPage(scheme + shopHost + "/page/offerlist.htm", activity);
  if (!fetched) return;
  const std::string& page = *fetched;
  if (page.empty()) Log(texts.badShop);  // and go on: no page count is found below
  Log(texts.foundStart +
      base::Trim(base::ExtractBetween(page, "offer-count\">", texts.offerCountEnd)) +
      texts.foundEnd);

  const std::string pages = PageCountText(page);
  // A page count whose number is 0 ends the activity after the found line, with no scan.
  if (base::NumberOf(pages) == 0) {
    Log(texts.noPages);
    return;
  }
  ScanParameters parameters;
  parameters.mode = CollectionMode::kShop;
  parameters.shopHost = shopHost;
  parameters.scheme = scheme;
  Scan(std::move(parameters), pages, activity);
}

void Collector::AddList(const std::string& address, Activity& activity) {
  const CollectTexts& texts = Texts();
  const ListAddress list = RecogniseListAddress(address);
  if (list.key.empty()) {
    Log(texts.badList);
    return;
  }
  const std::optional<std::string> fetched = FirstPage(address, activity);
  if (!fetched) return;
  const std::string& page = *fetched;
  if (page.empty()) Log(texts.emptyListPage);  // and go on
  const auto [scheme, shopHost] = SchemeAndHost(address);

  std::string count = base::Trim(base::ExtractBetween(page, "offer-count\">", texts.offerCountEnd));
  // Search result pages carry the total in another place, which is used when the offer count
  // marker is absent.
  if (count.empty()) count = SearchTotal(page);
  Log(texts.foundStart + count + texts.foundEnd);

  std::string pages = PageCountText(page);
  if (base::NumberOf(pages) == 0) {
    // Without a page count a list is scanned as one page, unless the search found nothing.
    if (SearchTotal(page) == "0") {
      Log(texts.noPages);
      return;
    }
    pages = "1";
  }
  ScanParameters parameters;
  parameters.mode = CollectionMode::kList;
  parameters.shopHost = shopHost;
  parameters.scheme = scheme;
  parameters.listKind = list.kind;
  parameters.listKey = list.key;
  Scan(std::move(parameters), pages, activity);
}

void Collector::Scan(ScanParameters parameters, const std::string& pages, Activity& activity) {
  const CollectTexts& texts = Texts();
  Log(texts.pagesStart + pages + texts.pagesMiddle + pages + texts.pagesEnd);
  parameters.pageTotal = base::IntegerOf(pages);
  parameters.marketItemPage = addresses_.marketItemPage;
  // The scan leaves out the same IDs the activity was given, so both counts refer to one set.
  parameters.skipIds = activity.skipIds;

  ScanReports reports;
  if (observer_) {
    // Capturing this holds because the scan has ended and been destroyed before Scan returns.
    reports.log = [this](const std::string& line) {
      Report([observer = observer_, line] { observer->OnLogLine(line); });
    };
    reports.appended = [this](std::size_t first, std::size_t count) {
      Report([observer = observer_, first, count] { observer->OnRowsAppended(first, count); });
    };
  }
  // The activity's token reaches the scanner threads and their fetches, so both Collector::Stop
  // and ScanHandle::Stop end the scan.
  ListingScan scan(std::move(parameters), list_, fetch_, std::move(reports), activity.Token());
  scan.Start();
  scan.Wait();
  activity.rowsAdded = scan.RowsAdded();
  activity.rowsSkipped = scan.RowsSkipped();
}

}  // namespace collect
