#include "run/RunController.h"

#include <optional>
#include <utility>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Time.h"
#include "net/HttpGetBytes.h"
#include "net/WebFetch.h"
#include "platform_api/OfferRequest.h"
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
  std::string cannotWrite = base::Gbk("文件写失败！");
  std::string journalExists = base::Gbk("发现上次未完成的下载记录：");
  std::string noJournal = base::Gbk("没有可以继续的下载记录：");
  std::string journalMismatch = base::Gbk(
      "下载记录与本次下载不符（宝贝列表、保存路径、数据包类型、图片或价格标题设置不同）：");
  std::string resumed = base::Gbk("  继续上次未完成的下载：已完成 ");
  std::string resumedMiddle = base::Gbk(" 个宝贝，还剩 ");
  std::string resumedTail = base::Gbk(" 个\r\n");
  std::string journalNotWritten = base::Gbk(" 下载记录写入失败，中断后无法继续：");
  std::string unfetchedKept =
      base::Gbk(" 个宝贝没有取到（网络问题），下载记录已保留，继续下载时重新获取：");
};

const Texts& T() {
  static const Texts texts;
  return texts;
}

StartResult Refusal(StartStatus status, std::string message) {
  return {status, std::move(message), T().title};
}

// The journal of an earlier run of this package: refused or required as asked.
std::optional<StartResult> CheckJournal(const RunPlan& plan, JournalMode journalMode) {
  const Texts& t = T();
  const std::string path = base::Utf8ToGbk(plan.journalPath);
  if (journalMode == JournalMode::kRefuseExisting && plan.journal != JournalStatus::kNone) {
    return Refusal(StartStatus::JournalExists, t.journalExists + path);
  }
  if (journalMode != JournalMode::kResume) return std::nullopt;
  if (plan.journal == JournalStatus::kNone) {
    return Refusal(StartStatus::NoJournal, t.noJournal + path);
  }
  if (plan.journal == JournalStatus::kOther) {
    return Refusal(StartStatus::JournalMismatch, t.journalMismatch + path);
  }
  return std::nullopt;
}

JournalRead JournalReadOf(JournalMode journalMode) {
  switch (journalMode) {
    case JournalMode::kReplace:
      break;
    case JournalMode::kRefuseExisting:
      return JournalRead::kHeader;
    case JournalMode::kResume:
      return JournalRead::kWhole;
  }
  return JournalRead::kNothing;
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
  if (!fetchers_.offer) {
    fetchers_.offer = [&client](const std::string& url, std::stop_token stop) {
      net::Request request;
      request.kind = net::RequestKind::kGateway;
      request.url = url;
      request.stop = std::move(stop);
      request.answerWhole = platform_api::AnswerLooksWhole;
      return client.FetchAndWait(std::move(request));
    };
  }
  if (!fetchers_.picture) {
    fetchers_.picture = [&client](const std::string& url, std::stop_token stop) {
      return net::HttpGetBytesResult(client, url, std::move(stop));
    };
  }
}

RunController::~RunController() {
  StopRun();
  WaitUntilIdle();
}

JournalStatus RunController::FindJournal(const items::ItemList& list,
                                         const std::string& savePath) const {
  if (savePath.empty()) return JournalStatus::kNone;
  return PlanRun(list, savePath, settings_, JournalRead::kHeader).journal;
}

void RunController::SetFirstLogLine(std::string line) {
  firstLogLine_ = std::move(line);
}

// Checks first, so that a refusal leaves every file as it is; then the plan, read once; then the
// start.
StartResult RunController::StartRun(items::ItemList& list, const std::string& savePath,
                                    JournalMode journalMode) {
  if (std::optional<StartResult> refusal = CheckStart(list, savePath)) return *refusal;
  RunPlan plan = PlanRun(list, savePath, settings_, JournalReadOf(journalMode));
  if (std::optional<StartResult> refusal = CheckJournal(plan, journalMode)) return *refusal;
  return Start(list, std::move(plan), journalMode);
}

// What refuses a start before it is planned, changing nothing: a run in progress, the list, the
// save path, the credentials and the package path. The package path comes before the journal beside
// it: a package that cannot be written is refused now, not once every product has been fetched, and
// beside a device name ("con.csv" on Windows) the journal's name is a device as well.
std::optional<StartResult> RunController::CheckStart(const items::ItemList& list,
                                                     const std::string& savePath) const {
  const Texts& t = T();
  if (State() != ButtonState::Idle) return StartResult{StartStatus::Busy, {}, {}};
  if (list.Count() == 0) return StartResult{StartStatus::NothingToDo, {}, {}};
  if (savePath.empty()) return Refusal(StartStatus::EmptySavePath, t.emptySavePath);
  if (list.Count() > static_cast<std::size_t>(kMaxItemsPerRun)) {
    return Refusal(StartStatus::TooManyRows, t.tooMany);
  }
  if (pool_.empty()) return Refusal(StartStatus::NoCredentials, t.noCredentials);
  // Refusals use the texts of an unusable file name and of a failed package write.
  switch (CheckPackagePath(savePath)) {
    case PackagePathStatus::kUsable:
      return std::nullopt;
    case PackagePathStatus::kNotAFileName:
      return Refusal(StartStatus::UnusablePackagePath, t.emptySavePath);
    case PackagePathStatus::kCannotWrite:
      break;
  }
  return Refusal(StartStatus::UnusablePackagePath, t.cannotWrite + base::Utf8ToGbk(savePath));
}

// The package's folder, the journal with what the run takes over, the run state and the workers.
StartResult RunController::Start(items::ItemList& list, RunPlan plan, JournalMode journalMode) {
  const Texts& t = T();
  if (!base::CreateDirectories(plan.target.directory)) {
    return Refusal(StartStatus::UnusablePackagePath,
                   t.cannotWrite + base::Utf8ToGbk(plan.packagePath));
  }
  JoinWorkers();  // the threads of the previous run have ended, or are just returning
  journal_.Close();
  if (journal_.Start(plan.journalPath, plan.header, plan.takeover.records) != 0) {
    return Refusal(StartStatus::UnusablePackagePath,
                   t.cannotWrite + base::Utf8ToGbk(plan.journalPath));
  }
  journalFailed_ = false;
  plan_ = std::move(plan);
  LogStart(list, journalMode);

  Takeover& takeover = plan_.takeover;
  state_.Resume(plan_.rows, std::move(takeover.finished), std::move(takeover.packageText),
                takeover.successCount);
  takeover = {};
  stopSource_ = std::stop_source();
  pictureNames_.Clear();
  // The main-picture folder beside the package; a picture that cannot be written there is
  // reported when it is saved.
  CreateFolder(plan_.target.PictureFolder());
  {
    std::lock_guard lock(controlMutex_);
    failureCount_ = 0;
    SetButtonState(ButtonState::Running);
  }
  StartWorkers();
  return {StartStatus::Started, {}, {}};
}

// The first lines of a run; the rows without ID leave the list here.
void RunController::LogStart(items::ItemList& list, JournalMode journalMode) {
  const Texts& t = T();
  if (!firstLogLine_.empty()) Log(firstLogLine_ + "\r\n");
  const int count = static_cast<int>(list.RemoveRowsWithoutId());
  Log(t.removedEmptyIds + Num(count) + t.removedEmptyIdsTail);
  Report([o = observer_, count] { o->OnItemCount(count); });
  if (journalMode == JournalMode::kResume) {
    const int kept = static_cast<int>(plan_.takeover.records.size());
    Log(t.resumed + Num(kept) + t.resumedMiddle + Num(count - kept) + t.resumedTail);
  }
}

void RunController::StartWorkers() {
  WorkerEnvironment environment;
  environment.state = &state_;
  environment.pool = &pool_;
  environment.openApiHost = openApiHost_;
  environment.fetchOffer = fetchers_.offer;
  environment.context.total = state_.Total();
  environment.context.target = plan_.target;
  environment.context.settings = &settings_;
  environment.context.pictureNames = &pictureNames_;
  environment.context.log = [this](const std::string& message) { Log(message); };
  environment.context.checkPoint = [this] { return state_.WaitWhilePaused(); };
  environment.context.stop = stopSource_.get_token();
  environment.context.fetchPicture = fetchers_.picture;
  environment.finished = [this](int workerNumber, int lastItemNumber) {
    WorkerFinished(workerNumber, lastItemNumber);
  };
  environment.rules = plan_.rules;
  environment.productFinished = [this](const JournalRecord& record) { RecordProduct(record); };
  for (int number = 1; number <= kWorkerCount; ++number) {
    workers_.emplace_back([environment, number] { RunWorker(number, environment); });
  }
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
  return {counters.total, counters.successCount, failureCount_, counters.unfetched};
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
  RunTotals totals{counters.total, counters.successCount, counters.total - counters.successCount,
                   counters.unfetched};
  {
    std::lock_guard lock(controlMutex_);
    failureCount_ = totals.failureCount;
  }
  Log(t.worker + Num(workerNumber) + t.item + Num(lastItemNumber) + "/" + Num(totals.total) +
      t.finished + Num(totals.successCount) + t.failures + Num(totals.failureCount) + t.writing);
  const bool written =
      WritePackageFile(state_.PackageText(), settings_.Format(), plan_.packagePath);
  // The journal goes once the package is written whole; after a failed write, or while products
  // whose answer never came are missing, it stays, so that the run can be continued (and those
  // products fetched) once the cause is mended.
  journal_.Close();
  if (written && counters.unfetched == 0) base::RemoveFile(plan_.journalPath);
  // A failed write is reported as such, with the path, instead of claiming success.
  Log(written ? t.written : t.notWritten + base::Utf8ToGbk(plan_.packagePath) + "\r\n");
  if (counters.unfetched > 0) {
    Log(t.worker + Num(workerNumber) + " " + Num(counters.unfetched) + t.unfetchedKept +
        base::Utf8ToGbk(plan_.journalPath) + "\r\n");
  }
  Report(
      [o = observer_, completion = RunCompletion{totals, written}] { o->OnCompleted(completion); });

  std::lock_guard lock(controlMutex_);
  SetButtonState(ButtonState::Idle);
}

void RunController::RecordProduct(const JournalRecord& record) {
  if (journal_.Append(record) != 0 && !journalFailed_.exchange(true)) {
    Log(T().journalNotWritten + base::Utf8ToGbk(plan_.journalPath) + "\r\n");
  }
}

void RunController::JoinWorkers() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

}  // namespace run
