#include "cli/RunCommand.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "base/CodePage.h"
#include "base/SerialQueue.h"
#include "cli/Console.h"
#include "cli/Output.h"
#include "desktop/Connection.h"
#include "desktop/PracticeMarket.h"
#include "desktop/Settings.h"
#include "items/ItemList.h"
#include "items/ListFile.h"
#include "net/Client.h"
#include "platform_api/CredentialPool.h"
#include "run/RunController.h"
#include "run/RunPlan.h"

namespace cli {
namespace {

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;
constexpr int kExitNoRows = 3;
constexpr int kExitSomeFailed = 4;
constexpr int kExitJournal = 5;
constexpr int kExitInterrupted = 130;

// How long the run's events gather between two deliveries to the console: the first event after
// a quiet spell goes out at once, the rest at most this much later.
constexpr std::chrono::milliseconds kGatherTime{100};

std::atomic<int> interrupts{0};
std::atomic<bool> running{false};

// Before the run has started there is nothing to stop: Ctrl-C ends the process at once. During the
// run the first Ctrl-C asks it to stop (the main loop sees the count); the second ends the process
// at once.
void OnInterrupt() {
  if (!running.load() || interrupts.fetch_add(1) >= 1) ExitNow(kExitInterrupted);
}

// What a user without keys and without a key-list server can do (GBK).
std::string NothingConfiguredMessage(const RunArgs& args) {
  const std::string options = base::Utf8ToGbk(args.optionsPath);
  const std::string named = args.optionsGiven ? "--options " + options + " " : std::string();
  return base::Gbk(
             "没有可用的开放平台密钥，也没有设置密钥列表服务器。可以任选一种方式继续：\n"
             "  1. 添加自己的开放平台密钥（App Secret 从标准输入读取）：quillark-cli ") +
         named + base::Gbk("keys add --app-key KEY\n  2. 在选项文件 ") + options +
         base::Gbk(
             " 的 [ADDRESS] 中设置 config_server（密钥列表服务器的地址）\n"
             "  3. 用本机的练习市场离线练习（只有样例数据）：quillark-cli --practice run ...");
}

// Prints the log lines on stdout and, when stderr is a terminal, keeps a progress line there. The
// run's events reach it through a queue of its own (kGatherTime apart at most), and stdout is
// flushed once per batch the queue delivers, so a reader sees each line as soon as the run has
// nothing more queued; with a progress line it is flushed per line, so that the line and the
// progress line never interleave.
class ConsoleObserver : public run::RunObserver {
 public:
  explicit ConsoleObserver(bool showProgress) : showProgress_(showProgress) {}

  void OnLogLine(const std::string& line) override {
    const std::string utf8 = LogLineText(line);
    std::lock_guard lock(mutex_);
    ClearProgress();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    if (showProgress_) {
      std::fflush(stdout);
      DrawProgress();
    }
  }
  // After each batch of events.
  void FlushOutput() {
    std::lock_guard lock(mutex_);
    std::fflush(stdout);
  }
  void OnButtonState(run::ButtonState) override {}
  void OnCompleted(const run::RunCompletion& completion) override {
    std::lock_guard lock(mutex_);
    completed_ = true;
    written_ = completion.packageWritten;
    totals_ = completion.totals;
  }

  void UpdateProgress(const run::RunProgress& progress, std::chrono::seconds elapsed) {
    if (!showProgress_) return;
    constexpr int kWidth = 30;
    const int filled = progress.total > 0 ? progress.itemsDone * kWidth / progress.total : 0;
    const long seconds = static_cast<long>(elapsed.count());
    char tail[160];
    std::snprintf(tail, sizeof tail, "] %d/%d  成功 %d  失败 %d  %02ld:%02ld", progress.itemsDone,
                  progress.total, progress.successCount, progress.itemsDone - progress.successCount,
                  seconds / 60, seconds % 60);
    std::lock_guard lock(mutex_);
    progressLine_ = "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + tail;
    ClearProgress();
    DrawProgress();
  }
  void EndProgress() {
    std::lock_guard lock(mutex_);
    ClearProgress();
    progressLine_.clear();
  }

  bool Completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
  }
  bool Written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  run::RunTotals Totals() const {
    std::lock_guard lock(mutex_);
    return totals_;
  }

 private:
  // Both with mutex_ held.
  void ClearProgress() {
    if (showProgress_ && !progressLine_.empty()) std::fputs("\r\033[K", stderr);
  }
  void DrawProgress() {
    if (!showProgress_ || progressLine_.empty()) return;
    std::fputs(progressLine_.c_str(), stderr);
    std::fflush(stderr);
  }

  const bool showProgress_;
  mutable std::mutex mutex_;
  std::string progressLine_;
  bool completed_ = false;
  bool written_ = false;
  run::RunTotals totals_;
};

}  // namespace

int RunPackage(const RunArgs& args) {
  // Installed before anything else, so that Ctrl-C while the options or the key list are loading
  // ends the command with its exit code rather than by the signal.
  const InterruptHandler interruptHandler(OnInterrupt);

  desktop::PlainSettingsForm form;
  desktop::Settings settings;
  desktop::LoadSettings(args.optionsPath, form, settings);

  net::Client client;
  client.SetTimeoutSeconds(settings.timeoutSeconds);
  client.SetCaFile(settings.caFile);
  platform_api::CredentialPool pool;
  std::string configServer;  // the key list's server, when the pool comes from one
  if (args.practicePort > 0) {
    settings.addresses = desktop::PracticeAddresses(settings.addresses, args.practicePort);
    configServer = settings.addresses.configServer;
  } else {
    desktop::ConnectionPlan plan = desktop::ResolveConnection(args.optionsPath, settings.addresses,
                                                              desktop::PracticeChoice::kNotAllowed);
    switch (plan.source) {
      case desktop::PoolSource::kOwnKeys:
        pool = std::move(plan.keys);
        break;
      case desktop::PoolSource::kKeyListServer:
        configServer = plan.configServer;
        break;
      case desktop::PoolSource::kKeyFileError:
        PrintError(plan.message);
        return kExitFailed;
      case desktop::PoolSource::kPractice:
      case desktop::PoolSource::kNothing:
        PrintError(NothingConfiguredMessage(args));
        return kExitFailed;
    }
  }
  if (!configServer.empty()) {
    pool = platform_api::LoadCredentialPool(client, configServer);
    if (pool.empty()) {
      PrintError(base::Gbk("预定信息 加载失败，请重新启动--"));
      return kExitFailed;
    }
  }

  items::ItemList list;
  const items::ListFileResult imported = items::ImportList(list, args.listFile);
  // A list without rows gives no package: said so, with its own exit code.
  if (imported.status == items::ListFileStatus::kNoRows || (imported.ok() && list.Count() == 0)) {
    PrintError(items::NoRowsMessage(imported, args.listFile));
    return kExitNoRows;
  }
  if (!imported.ok()) {
    PrintError(items::ImportMessage(imported, args.listFile));
    return kExitRefused;
  }
  if (const std::string skipped = items::SkippedLinesMessage(imported, args.listFile);
      !skipped.empty()) {
    PrintError(skipped);
  }

  ConsoleObserver observer(StderrIsTerminal());
  base::SerialQueue events([&observer] { observer.FlushOutput(); }, kGatherTime);
  run::RunController controller(client, pool, settings, settings.addresses.openApiHost, &observer,
                                [&events](base::Task task) { events.Post(std::move(task)); });
  if (args.practicePort > 0) controller.SetFirstLogLine(desktop::PracticeNotice());
  if (!configServer.empty() && args.practicePort == 0) {
    // The key list carries secrets: plain http to another machine is said in every run's log.
    const std::string warning = platform_api::KeyListInClearWarning(configServer);
    if (!warning.empty()) controller.SetFirstLogLine(warning);
  }

  running = true;
  const auto started = std::chrono::steady_clock::now();
  const run::StartResult result = controller.StartRun(
      list, args.packagePath,
      args.resume ? run::JournalMode::kResume : run::JournalMode::kRefuseExisting);
  if (!result.Started()) {
    PrintError(result.message);
    switch (result.status) {
      case run::StartStatus::JournalExists:
        PrintError(base::Gbk("继续上次未完成的下载请加 --resume；要重新开始，请先删除这个文件。"));
        return kExitJournal;
      case run::StartStatus::NoJournal:
      case run::StartStatus::JournalMismatch:
        return kExitJournal;
      case run::StartStatus::UnusablePackagePath:
        // Someone may have put the link there (in a folder that others can write to): the run
        // writes nothing through it, and says so.
        if (const std::string link = run::LinkedRunPath(args.packagePath); !link.empty()) {
          PrintError(base::Utf8ToGbk(link) +
                     base::Gbk(" 是符号链接，没有通过它写入（链接和它指向的文件都保持原样）。"
                               "请换一个保存路径，或删除这个链接后再试。"));
        }
        return kExitRefused;
      default:
        return kExitRefused;
    }
  }

  bool stopping = false;
  while (!controller.WaitUntilIdleFor(std::chrono::milliseconds(200))) {
    if (!stopping && interrupts.load() > 0) {
      controller.StopRun();
      stopping = true;
    }
    observer.UpdateProgress(controller.Progress(), std::chrono::duration_cast<std::chrono::seconds>(
                                                       std::chrono::steady_clock::now() - started));
  }
  events.Flush();
  observer.EndProgress();

  // A run that was stopped has no completion; one that finished before the stop took hold has.
  if (!observer.Completed()) return kExitInterrupted;
  if (!observer.Written()) return kExitFailed;
  // A package that lacks some products is no success: a script must be able to tell.
  if (const run::RunTotals totals = observer.Totals(); totals.failureCount > 0) {
    PrintError(base::Gbk("数据包已写入，但有 ") + std::to_string(totals.failureCount) +
               base::Gbk(" 个宝贝下载失败（共 ") + std::to_string(totals.total) +
               base::Gbk(" 个）。"));
    if (totals.unfetched > 0) {
      PrintError(
          std::to_string(totals.unfetched) +
          base::Gbk(" 个宝贝因网络问题没有取到；用同样的参数加 --resume 再运行一次即可补上。"));
    }
    return kExitSomeFailed;
  }
  return kExitWritten;
}

}  // namespace cli
