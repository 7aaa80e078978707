#include "run/RunController.h"

#include <utility>

#include <set>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Time.h"
#include "net/HttpGetBytes.h"
#include "net/WebFetch.h"
#include "run/ItemWorker.h"
#include "run/PackageFormat.h"

namespace run {
namespace {

std::string Num(int value) {
  return std::to_string(value);
}

struct Texts {
  std::string title = base::Gbk("提示");
  std::string emptySavePath = base::Gbk("请检查保存的文件名是否正确！");
  std::string tooMany = base::Gbk("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！");
  std::string noCredentials = base::Gbk("预定信息 加载失败，请重新启动--");
  std::string removedEmptyIds = base::Gbk("  去除空ID宝贝【实际宝贝数量为");
  std::string removedEmptyIdsTail = base::Gbk("  个宝贝】\r\n");
  std::string worker = base::Gbk(" 线程：");
  std::string item = base::Gbk(" 第：");
  std::string finished = base::Gbk(" 个宝贝 下载完成！成功： ");
  std::string failures = base::Gbk(" 失败：");
  std::string writing = base::Gbk(" 正在写文件...\r\n");
  std::string written = base::Gbk(" 文件写成功！\r\n");
  std::string notWritten = base::Gbk(" 文件写失败！");
  std::string journalExists = base::Gbk("发现上次未完成的下载记录：");
  std::string noJournal = base::Gbk("没有可以继续的下载记录：");
  std::string journalMismatch = base::Gbk(
      "下载记录与本次下载不符（宝贝列表、保存路径、数据包类型、图片或价格标题设置不同）：");
  std::string resumed = base::Gbk("  继续上次未完成的下载：已完成 ");
  std::string resumedMiddle = base::Gbk(" 个宝贝，还剩 ");
  std::string resumedTail = base::Gbk(" 个\r\n");
  std::string journalNotWritten = base::Gbk(" 下载记录写入失败，中断后无法继续：");
};

const Texts& T() {
  static const Texts texts;
  return texts;
}

// The rows a run of the list takes: those with an ID, in list order.
std::vector<RunRow> RunRowsOf(const items::ItemList& list) {
  std::vector<RunRow> rows;
  for (const items::ItemRow& row : list.Rows()) {
    if (!row.id.empty()) rows.push_back({row.id, row.name});
  }
  return rows;
}

// The package path as the journal names it: absolute, its folder as the run writes into it.
std::string AbsolutePackagePath(const std::string& savePath) {
  return OutputTargetOf(savePath).directory + savePath.substr(savePath.rfind('/') + 1);
}

}  // namespace

RunController::RunController(net::Client& client, const platform_api::CredentialPool& pool,
                             const RunSettings& settings, std::string openApiHost,
                             RunObserver* observer, base::Executor executor, RunFetchers fetchers)
    : pool_(pool),
      settings_(settings),
      openApiHost_(std::move(openApiHost)),
      fetchers_(std::move(fetchers)),
      observer_(observer),
      executor_(executor ? std::move(executor) : base::InlineExecutor()) {
  // The stop source is only renewed while no worker runs, so the workers may read it freely.
  if (!fetchers_.offer) {
    fetchers_.offer = [this, &client](const std::string& url) {
      return net::WebFetch(client, url, stopSource_.get_token());
    };
  }
  if (!fetchers_.picture) {
    fetchers_.picture = [this, &client](const std::string& url) {
      return net::HttpGetBytes(client, url, stopSource_.get_token());
    };
  }
}

RunController::~RunController() {
  StopRun();
  WaitUntilIdle();
}

JournalHeader RunController::HeaderOf(const std::vector<RunRow>& rows, const std::string& savePath,
                                      const PackageRules& rules) const {
  return HeaderFor(rows, AbsolutePackagePath(savePath), settings_, rules);
}

JournalStatus RunController::FindJournal(const items::ItemList& list,
                                         const std::string& savePath) const {
  if (savePath.empty()) return JournalStatus::kNone;
  const JournalContents journal = ReadJournal(JournalPathOf(savePath), true);
  if (!journal.found) return JournalStatus::kNone;
  const std::shared_ptr<const PackageRules> rules = settings_.Rules();
  const JournalHeader header = HeaderOf(RunRowsOf(list), savePath, rules ? *rules : PackageRules());
  return journal.headerValid && journal.header == header ? JournalStatus::kMatches
                                                         : JournalStatus::kOther;
}

void RunController::SetFirstLogLine(std::string line) {
  firstLogLine_ = std::move(line);
}

StartResult RunController::StartRun(items::ItemList& list, const std::string& savePath,
                                    JournalMode journalMode) {
  const Texts& t = T();
  if (State() != ButtonState::Idle) return {StartStatus::Busy, {}, {}};
  if (list.Count() == 0) return {StartStatus::NothingToDo, {}, {}};
  if (savePath.empty()) return {StartStatus::EmptySavePath, t.emptySavePath, t.title};
  if (list.Count() > static_cast<std::size_t>(kMaxItemsPerRun)) {
    return {StartStatus::TooManyRows, t.tooMany, t.title};
  }
  if (pool_.empty()) return {StartStatus::NoCredentials, t.noCredentials, t.title};
  // The journal of an earlier run of this package: refused, required or replaced as asked. Looked
  // at first, so that a refusal leaves every file as it is.
  std::vector<RunRow> rows = RunRowsOf(list);
  std::shared_ptr<const PackageRules> rules = settings_.Rules();
  if (!rules) rules = std::make_shared<const PackageRules>();
  const JournalHeader header = HeaderOf(rows, savePath, *rules);
  const std::string journalPath = JournalPathOf(savePath);
  const std::string journalPathText = base::Utf8ToGbk(journalPath);
  JournalContents earlier;
  if (journalMode == JournalMode::kRefuseExisting && base::PathExists(journalPath)) {
    return {StartStatus::JournalExists, t.journalExists + journalPathText, t.title};
  }
  if (journalMode == JournalMode::kResume) {
    earlier = ReadJournal(journalPath);
    if (!earlier.found) return {StartStatus::NoJournal, t.noJournal + journalPathText, t.title};
    if (!earlier.headerValid || !(earlier.header == header)) {
      return {StartStatus::JournalMismatch, t.journalMismatch + journalPathText, t.title};
    }
  }

  // The package path is checked and its folder made before any request: a package that cannot be
  // written is refused now, not once every product has been fetched. Refusals use the texts of an
  // unusable file name and of a failed package write.
  if (const PackagePathStatus path = PreparePackagePath(savePath);
      path != PackagePathStatus::kUsable) {
    return {StartStatus::UnusablePackagePath,
            path == PackagePathStatus::kNotAFileName
                ? t.emptySavePath
                : base::Gbk("文件写失败！") + base::Utf8ToGbk(savePath),
            t.title};
  }

  // Finished products of the earlier run whose pictures are all still there are taken over; the
  // others are fetched again.
  const OutputTarget target = OutputTargetOf(savePath);
  std::vector<JournalRecord> kept;
  std::vector<bool> finished(rows.size(), false);
  std::string packageText;
  int successCount = 0;
  for (JournalRecord& record : earlier.records) {
    const std::size_t index = static_cast<std::size_t>(record.itemNumber - 1);
    if (index >= rows.size() || finished[index] || rows[index].id != record.offerId) continue;
    bool picturesThere = true;
    for (const std::string& file : record.files) {
      picturesThere = picturesThere && base::IsRegularFile(target.directory + file);
    }
    if (!picturesThere) continue;
    finished[index] = true;
    if (record.line) {
      packageText += *record.line;
      ++successCount;
    }
    kept.push_back(std::move(record));
  }

  JoinWorkers();  // the threads of the previous run have ended, or are just returning
  journal_.Close();
  if (journal_.Start(journalPath, header, kept) != 0) {
    return {StartStatus::UnusablePackagePath, base::Gbk("文件写失败！") + journalPathText, t.title};
  }
  journalPath_ = journalPath;
  journalFailed_ = false;
  rules_ = std::move(rules);

  if (!firstLogLine_.empty()) Log(firstLogLine_ + "\r\n");
  const int count = static_cast<int>(list.RemoveRowsWithoutId());
  Log(t.removedEmptyIds + Num(count) + t.removedEmptyIdsTail);
  Report([o = observer_, count] { o->OnItemCount(count); });
  if (journalMode == JournalMode::kResume) {
    Log(t.resumed + Num(static_cast<int>(kept.size())) + t.resumedMiddle +
        Num(count - static_cast<int>(kept.size())) + t.resumedTail);
  }

  state_.Resume(std::move(rows), std::move(finished), std::move(packageText), successCount);
  stopSource_ = std::stop_source();
  pictureNames_.Clear();
  savePath_ = savePath;
  target_ = target;
  // The main-picture folder beside the package; a picture that cannot be written there is
  // reported when it is saved.
  CreateFolder(target_.PictureFolder());

  {
    std::lock_guard lock(controlMutex_);
    failureCount_ = 0;
    SetButtonState(ButtonState::Running);
  }

  WorkerEnvironment environment;
  environment.state = &state_;
  environment.pool = &pool_;
  environment.openApiHost = openApiHost_;
  environment.fetchOffer = fetchers_.offer;
  environment.context.total = state_.Total();
  environment.context.target = target_;
  environment.context.settings = &settings_;
  environment.context.pictureNames = &pictureNames_;
  environment.context.log = [this](const std::string& message) { Log(message); };
  environment.context.checkPoint = [this] { return state_.WaitWhilePaused(); };
  environment.context.stopRequested = [this] { return state_.StopRequested(); };
  environment.context.fetchPicture = fetchers_.picture;
  environment.finished = [this](int workerNumber, int lastItemNumber) {
    WorkerFinished(workerNumber, lastItemNumber);
  };
  environment.rules = rules_;
  environment.productFinished = [this](const JournalRecord& record) { RecordProduct(record); };
  for (int number = 1; number <= kWorkerCount; ++number) {
    workers_.emplace_back([environment, number] { RunWorker(number, environment); });
  }
  return {StartStatus::Started, {}, {}};
}

void RunController::PauseOrContinue() {
  std::lock_guard lock(controlMutex_);
  if (buttonState_ == ButtonState::Running) {
    state_.SetPaused(true);
    SetButtonState(ButtonState::Paused);
  } else if (buttonState_ == ButtonState::Paused) {
    state_.SetPaused(false);
    SetButtonState(ButtonState::Running);
  }
}

void RunController::StopRun() {
  std::lock_guard lock(controlMutex_);
  if (buttonState_ != ButtonState::Running && buttonState_ != ButtonState::Paused) return;
  state_.RequestStop();
  stopSource_.request_stop();  // cancels the requests in flight
  SetButtonState(ButtonState::Stopping);
}

RunProgress RunController::Progress() const {
  const RunCounters counters = state_.Counters();
  return {counters.total, counters.itemsDone, counters.successCount, state_.PausedWorkers(),
          counters.workersEnded};
}

RunTotals RunController::LastTotals() const {
  const RunCounters counters = state_.Counters();
  std::lock_guard lock(controlMutex_);
  return {counters.total, counters.successCount, failureCount_};
}

void RunController::WaitUntilIdle() {
  {
    std::unique_lock lock(controlMutex_);
    idle_.wait(lock, [&] { return buttonState_ == ButtonState::Idle; });
  }
  JoinWorkers();
}

bool RunController::WaitUntilIdleFor(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(controlMutex_);
    if (!idle_.wait_for(lock, limit, [&] { return buttonState_ == ButtonState::Idle; })) {
      return false;
    }
  }
  JoinWorkers();
  return true;
}

void RunController::Report(base::Task task) {
  if (observer_) executor_(std::move(task));
}

void RunController::Log(const std::string& message) {
  Report([o = observer_, line = base::DateTimeTextNow() + message] { o->OnLogLine(line); });
}

void RunController::SetButtonState(ButtonState state) {
  buttonState_ = state;
  Report([o = observer_, state] { o->OnButtonState(state); });
  if (state == ButtonState::Idle) idle_.notify_all();
}

void RunController::WorkerFinished(int workerNumber, int lastItemNumber) {
  if (!state_.WorkerFinished()) return;
  {
    std::lock_guard lock(controlMutex_);
    if (state_.StopRequested()) {
      // A stopped run writes nothing and opens no completion window; its journal stays, so that
      // it can be continued.
      journal_.Close();
      SetButtonState(ButtonState::Idle);
      return;
    }
    SetButtonState(ButtonState::Finishing);
  }

  // Every worker has left its loop, so the counters and the package text no longer change.
  const Texts& t = T();
  const RunCounters counters = state_.Counters();
  RunTotals totals{counters.total, counters.successCount, counters.total - counters.successCount};
  {
    std::lock_guard lock(controlMutex_);
    failureCount_ = totals.failureCount;
  }
  Log(t.worker + Num(workerNumber) + t.item + Num(lastItemNumber) + "/" + Num(totals.total) +
      t.finished + Num(totals.successCount) + t.failures + Num(totals.failureCount) + t.writing);
  const bool written = WritePackageFile(state_.PackageText(), settings_.Format(), savePath_);
  // The journal goes once the package is written; after a failed write it stays, so that the run
  // can be continued once the cause is mended.
  journal_.Close();
  if (written) base::RemoveFile(journalPath_);
  // A failed write is reported as such, with the path, instead of claiming success.
  Log(written ? t.written : t.notWritten + base::Utf8ToGbk(savePath_) + "\r\n");
  Report(
      [o = observer_, completion = RunCompletion{totals, written}] { o->OnCompleted(completion); });

  std::lock_guard lock(controlMutex_);
  SetButtonState(ButtonState::Idle);
}

void RunController::RecordProduct(const JournalRecord& record) {
  if (journal_.Append(record) != 0 && !journalFailed_.exchange(true)) {
    Log(T().journalNotWritten + base::Utf8ToGbk(journalPath_) + "\r\n");
  }
}

void RunController::JoinWorkers() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

}  // namespace run
