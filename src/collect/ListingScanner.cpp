/*
 * Runs the paged part of a collection. PageAddress names each listing page, and ListingScan starts
 * five threads that each take the next page number from a shared cursor, fetch and recognise that
 * page, drop skipped IDs and append the rest to the item list. One mutex guards the cursor, the
 * counts and the end count. Wait sleeps on endedChanged_ until every thread has left its loop, and
 * the destructor joins them, so Start must come before Wait.
 */
#include "collect/ListingScanner.h"

#include <utility>

#include "base/CodePage.h"
#include "base/Text.h"
#include "base/Time.h"
#include "collect/ScanTemplates.h"

namespace collect {
namespace {

struct ScanTexts {
  std::string thread = base::Gbk("  线程：");
  std::string reading = base::Gbk("  正在读取宝贝列表 第：  ");
  std::string pageEnd = base::Gbk(" 页\r\n");
  std::string extracted = base::Gbk("  读取成功，成功提取了：  ");
  std::string items = base::Gbk("  个宝贝\r\n");
  std::string completeStart = base::Gbk("  宝贝下载完成 【共提取了：  ");
  std::string completeEnd = base::Gbk("  个宝贝】\r\n");
};

const ScanTexts& Texts() {
  static const ScanTexts texts;
  return texts;
}

}  // namespace

std::string PageAddress(const ScanParameters& parameters, int pageNumber) {
  const std::string n = std::to_string(pageNumber);
  if (parameters.mode == CollectionMode::kShop) {
    return parameters.scheme + parameters.shopHost + "/page/offerlist.htm?&pageNum=" + n;
  }
  switch (parameters.listKind) {
    case 1:
      return parameters.scheme + parameters.shopHost +
             "/search.htm?&search=y&scid=" + parameters.listKey +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 2:
      return parameters.scheme + parameters.shopHost +
             "/search.htm?&search=y&catId=" + parameters.listKey +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    default:
      // The whole address as typed, even when it carries a query of its own.
      return parameters.listKey + "?&pageNum=" + n;
  }
}

ListingScan::ListingScan(ScanParameters parameters, items::ItemList& list, PageFetcher fetch,
                         ScanReports reports, std::stop_token stop)
    : parameters_(std::move(parameters)),
      list_(list),
      fetch_(std::move(fetch)),
      reports_(std::move(reports)),
      stop_(std::move(stop)) {}

ListingScan::~ListingScan() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ListingScan::Start() {
  {
    std::lock_guard lock(mutex_);
    // A second Start returns without starting more threads.
    if (started_) return;
    started_ = true;
  }
  threads_.reserve(kScannerThreads);
  for (int number = 1; number <= kScannerThreads; ++number) {
    threads_.emplace_back([this, number] { Run(number); });
  }
}

void ListingScan::Wait() const {
  std::unique_lock lock(mutex_);
  endedChanged_.wait(lock, [this] { return started_ && threadsEnded_ == kScannerThreads; });
}

std::size_t ListingScan::RowsAdded() const {
  std::lock_guard lock(mutex_);
  return rowsAdded_;
}

std::size_t ListingScan::RowsSkipped() const {
  std::lock_guard lock(mutex_);
  return rowsSkipped_;
}

void ListingScan::Log(const std::string& message) const {
  if (reports_.log) reports_.log(base::DateTimeTextNow() + message);
}

void ListingScan::Run(int threadNumber) {
  const ScanTexts& texts = Texts();
  const PageRecogniser recogniser(parameters_.marketItemPage);  // this thread's own patterns
  const std::string total = std::to_string(parameters_.pageTotal);
  const std::string thread = texts.thread + std::to_string(threadNumber);

  for (;;) {
    int page;
    {
      std::lock_guard lock(mutex_);
      // Each page number is handed out once, under the lock. With pageTotal 2, two threads get
      // pages 1 and 2, and the other three leave at their first check.
      if (stop_.stop_requested() || pagesTaken_ >= parameters_.pageTotal) break;
      page = ++pagesTaken_;
    }

    // A page that cannot be fetched reads as an empty page: it still counts as read.
    const std::string text =
        base::PageTextOf(fetch_ ? fetch_(PageAddress(parameters_, page), stop_) : std::string());
    // A page cut short by a stop is neither read nor counted.
    if (stop_.stop_requested()) break;
    Log(thread + texts.reading + std::to_string(page) + " /" + total + texts.pageEnd);

    PageRows found = recogniser.Recognise(text);
    std::size_t skipped = 0;
    if (parameters_.skipIds) {
      // Skipped rows are removed before counting, so count holds only the rows that get appended.
      skipped = std::erase_if(found.rows, [&](const items::ItemRow& row) {
        return parameters_.skipIds->contains(row.id);
      });
    }
    const std::size_t count = found.rows.size();
    if (skipped > 0) {
      std::lock_guard lock(mutex_);
      rowsSkipped_ += skipped;
    }
    if (count > 0) {
      // AppendRows returns the index of the first appended row, which goes to the observer along
      // with the count.
      const std::size_t first = list_.AppendRows(std::move(found.rows));
      {
        std::lock_guard lock(mutex_);
        rowsAdded_ += count;
      }
      if (reports_.appended) reports_.appended(first, count);
    }
    // The number logged is the item list's whole count, not this page's rows.
    Log(thread + texts.extracted + std::to_string(list_.Count()) + texts.items);

    bool last;
    {
      std::lock_guard lock(mutex_);
      // Only the thread that finishes the last page sees pagesFinished_ equal pageTotal, so the
      // completion line appears once. It never appears after a stop that left pages unread.
      last = ++pagesFinished_ == parameters_.pageTotal;
    }
    if (last) Log(texts.completeStart + std::to_string(list_.Count()) + texts.completeEnd);
  }

  std::lock_guard lock(mutex_);
  // Counting and notifying under the lock means Wait cannot miss the last thread's end.
  ++threadsEnded_;
  endedChanged_.notify_all();
}

}  // namespace collect
