/*
 * Finds the sandbox program, starts it as a child bound to loopback on port 0, learns its port
 * from its first output line, and points addresses at that port. Impl keeps the shared state
 * (child, waiting, cancelled, running, port) under one mutex; Launch starts the child and marks it
 * waiting, then Await reads the first line without holding the lock, so that Stop can kill the
 * child to end the wait. Start runs both on the calling thread; StartAsync runs Await on the
 * waiter thread. Stop joins that thread before taking the child, so Await never uses a child that
 * was moved out.
 */
#include "desktop/PracticeMarket.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/ChildProcess.h"
#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Text.h"
#include "desktop/Settings.h"
#include "net/Url.h"

namespace desktop {
namespace {

constexpr std::string_view kListening = "quillark-sandbox listening on http://127.0.0.1:";

std::string Loopback(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

// The port of the sandbox's first line; 0 when the line is not that line.
int PortOfListeningLine(std::string_view line) {
  const std::size_t at = line.find(kListening);
  if (at == std::string_view::npos) return 0;
  long port = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + kListening.size(); i < line.size(); ++i, ++digits) {
    const char c = line[i];
    if (c < '0' || c > '9' || digits > 5) break;
    port = port * 10 + (c - '0');
  }
  return port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
}

// The first line of the child's output without its line end.
std::string FirstLineOf(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return std::string(line);
}

// The build folder the programs were built in, as they see it when they run from there (given by
// CMake).
constexpr std::string_view kBuildFolder = QUILLARK_BUILD_FOLDER;

// Whether `c` separates folders: on Windows ('\\') "/" does as well.
bool Separates(char c, char separator) {
  return c == separator || (separator == '\\' && c == '/');
}

// A folder without separators at its end (a root keeps its own).
std::string_view WithoutEndSeparators(std::string_view folder, char separator) {
  while (folder.size() > 1 && Separates(folder.back(), separator)) folder.remove_suffix(1);
  return folder;
}

// A folder compared as the system does: on Windows with "/" as "\\" and without regard to case.
std::string ComparableFolder(std::string_view folder, char separator) {
  std::string text(WithoutEndSeparators(folder, separator));
  if (separator == '\\') {
    for (char& c : text) {
      if (c == '/') c = '\\';
      // Only ASCII letters are folded, so two folders differing in a non-ASCII letter's case still
      // compare as different.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

PracticeStart Failed(std::string message) {
  PracticeStart outcome;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

std::string PracticeNotice() {
  return base::Gbk("离线练习：数据来自本机的练习市场，数据包只含样例数据，不能导入真实店铺。");
}

std::string FindSandboxProgram(std::string* message) {
  if (message) message->clear();
  if (const std::optional<std::string> named = base::EnvironmentValue(kSandboxVariable);
      named && !named->empty()) {
    if (base::IsRegularFile(*named)) return *named;
    if (message) {
      *message = base::Gbk("找不到练习市场程序 ") + base::Utf8ToGbk(*named) +
                 base::Gbk("（由环境变量 ") + kSandboxVariable + base::Gbk(" 指定）。");
    }
    return {};
  }
  const std::string folder = ProgramDirectory();
  const std::string name = std::string(kSandboxProgram) + std::string(base::kExecutableSuffix);
  for (const std::string& candidate :
       SandboxCandidates(folder, kBuildFolder, name, base::kPathSeparator)) {
    if (base::IsRegularFile(candidate)) return candidate;
  }
  if (message) {
    *message = base::Gbk("找不到练习市场程序 ") + base::Utf8ToGbk(name) + base::Gbk("，它应在 ") +
               base::Utf8ToGbk(folder) + base::Gbk(" 中。请重新安装 Quillark。");
  }
  return {};
}

std::vector<std::string> SandboxCandidates(std::string_view programFolder,
                                           std::string_view buildFolder,
                                           std::string_view programName, char separator) {
  const std::string name(programName);
  std::vector<std::string> candidates = {
      std::string(WithoutEndSeparators(programFolder, separator)) + separator + name};
  const std::string program = ComparableFolder(programFolder, separator);
  const std::string build = ComparableFolder(buildFolder, separator);
  // The separator test after the prefix keeps "c:\build2\bin" from counting as inside "c:\build":
  // the character after the prefix must be a separator, or nothing may follow.
  const bool inBuildTree = !build.empty() && program.starts_with(build) &&
                           (program.size() == build.size() || program[build.size()] == separator);
  if (inBuildTree) {
    candidates.push_back(std::string(WithoutEndSeparators(buildFolder, separator)) + separator +
                         "sandbox" + separator + name);
  }
  return candidates;
}

net::Addresses PracticeAddresses(const net::Addresses& configured, int port) {
  net::Addresses addresses = configured;
  addresses.configServer = "http://" + Loopback(port);
  addresses.openApiHost = Loopback(port);
  addresses.sampleShop = "http://shop1.localhost:" + std::to_string(port) + "/";
  return addresses;
}

std::string PointAtPracticeMarket(std::string_view address, int port) {
  const std::string text = base::Trim(address);
  const std::size_t scheme = text.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  // When none of "/?#" follows, find_first_of gives npos and min makes the end the text's size.
  const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
  const std::string_view authority = std::string_view(text).substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  const std::size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
  const std::size_t colon = authority.find(':', hostStart);
  const std::string_view host = authority.substr(
      hostStart, colon == std::string_view::npos ? std::string_view::npos : colon - hostStart);
  // An empty or non-loopback host gives the trimmed text back unchanged.
  if (host.empty() || !net::IsLoopbackHost(host)) return text;
  return text.substr(0, start) + std::string(authority.substr(0, hostStart)) + std::string(host) +
         ":" + std::to_string(port) + text.substr(end);
}

struct PracticeMarket::Impl {
  std::string program;

  mutable std::mutex mutex;
  std::unique_ptr<base::ChildProcess> child;
  bool waiting = false;    // a start waits for the first line
  bool cancelled = false;  // Stop came while it waited
  bool running = false;
  int port = 0;
  long processId = 0;
  PracticeStart outcome;  // of the last start that ended
  std::thread waiter;

  // Starts the child on the calling thread; a failure's outcome otherwise.
  std::optional<PracticeStart> Launch() {
    std::string why;
    const std::string path = program.empty() ? FindSandboxProgram(&why) : program;
    if (path.empty()) return Failed(why);
    base::ChildProcess::Options options;
    options.pipeStdout = true;
    options.stderrToPipe = true;  // an error text of the sandbox's comes first
    options.endsWithParent = true;
    try {
      auto started = std::make_unique<base::ChildProcess>(
          std::vector<std::string>{path, "--bind", "127.0.0.1", "--port", "0"}, options);
      // Only the hand-over is locked; a failure before it returns an outcome and leaves the state
      // as Stop left it.
      std::lock_guard lock(mutex);
      processId = started->ProcessId();
      child = std::move(started);
      // Setting waiting tells Stop that a start is pending, so Stop kills the child to end the
      // wait.
      waiting = true;
      cancelled = false;
    } catch (const std::exception& error) {
      return Failed(base::Gbk("练习市场程序无法启动：") + base::Utf8ToGbk(error.what()));
    }
    return std::nullopt;
  }

  // Waits for the first line of the child started by Launch and records the outcome; nothing when
  // the start was cancelled meanwhile.
  std::optional<PracticeStart> Await() {
    base::ChildProcess* process = nullptr;
    {
      std::lock_guard lock(mutex);
      // The pointer stays valid without the lock: Stop takes the child only after joining the
      // waiter, and Start calls Await on its own thread.
      process = child.get();
    }
    // Reading without the lock lets Stop take it meanwhile and kill the child, which ends this
    // read early.
    const std::string text = process->ReadFirstLine(std::chrono::seconds(kPracticeStartSeconds));
    std::lock_guard lock(mutex);
    waiting = false;
    // A cancelled start returns nothing and leaves the child for Stop to end.
    if (cancelled) return std::nullopt;
    PracticeStart result;
    result.port = PortOfListeningLine(text);
    result.started = result.port > 0;
    if (result.started) {
      child->DrainOutput();  // the sandbox never blocks on a full pipe
      running = true;
      port = result.port;
    } else {
      const std::string line = FirstLineOf(text);
      // The short wait gives an exit code when the child has just exited; the message prefers the
      // child's own line (its error text comes through the same pipe), then that code, then the
      // timeout.
      const std::optional<int> exitCode = child->WaitFor(std::chrono::milliseconds(200));
      if (!line.empty()) {
        result.message = base::Gbk("练习市场没有启动：") + base::Utf8ToGbk(line);
      } else if (exitCode) {
        result.message = base::Gbk("练习市场程序启动后就退出了（退出代码 ") +
                         std::to_string(*exitCode) + base::Gbk("）。");
      } else {
        result.message = base::Gbk("练习市场在 ") + std::to_string(kPracticeStartSeconds) +
                         base::Gbk(" 秒内没有启动。");
      }
      // The killed child stays in `child` until the next Stop, which also reaps it.
      child->Kill();
    }
    outcome = result;
    return result;
  }
};

PracticeMarket::PracticeMarket(std::string sandboxProgram) : impl_(std::make_unique<Impl>()) {
  impl_->program = std::move(sandboxProgram);
}

PracticeMarket::~PracticeMarket() {
  Stop();
}

PracticeStart PracticeMarket::Start() {
  {
    std::lock_guard lock(impl_->mutex);
    // A market that runs gives the last outcome again without starting another child.
    if (impl_->running) return impl_->outcome;
  }
  // Clears a failed start's child and state before a new launch.
  Stop();  // a start still waiting, or a failed one's child
  if (std::optional<PracticeStart> failed = impl_->Launch()) return *failed;
  std::optional<PracticeStart> outcome = impl_->Await();
  // Nothing comes back from Await only when Stop cancelled the start from another thread.
  return outcome ? *outcome : Failed(base::Gbk("练习市场的启动被取消了。"));
}

void PracticeMarket::StartAsync(base::Executor executor, std::function<void(PracticeStart)> done) {
  // The references are used only during this call; each posted closure holds its own copy of
  // `done`.
  auto deliver = [&executor, &done](PracticeStart outcome) {
    executor([done, outcome = std::move(outcome)] { done(outcome); });
  };
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->running) return deliver(impl_->outcome);
    // A second start while one waits does not replace it: the first keeps going and this caller
    // gets a message.
    if (impl_->waiting) return deliver(Failed(base::Gbk("练习市场正在启动，请稍候。")));
  }
  Stop();
  if (std::optional<PracticeStart> failed = impl_->Launch()) return deliver(*failed);
  // The raw pointer stays valid because Stop, also called by the destructor, joins this thread
  // before Impl goes away; a cancelled start posts nothing.
  impl_->waiter = std::thread([impl = impl_.get(), executor, done] {
    std::optional<PracticeStart> outcome = impl->Await();
    if (outcome) executor([done, started = *outcome] { done(started); });
  });
}

bool PracticeMarket::Running() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->running;
}

int PracticeMarket::Port() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->running ? impl_->port : 0;
}

long PracticeMarket::ProcessId() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->processId;
}

net::Addresses PracticeMarket::Addresses(const net::Addresses& configured) const {
  return PracticeAddresses(configured, Port());
}

void PracticeMarket::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->waiting && impl_->child) {
      impl_->cancelled = true;
      // Killing the child ends ReadFirstLine, so the join below cannot last until the timeout.
      impl_->child->Kill();  // ends the wait for the first line
    }
  }
  // The join happens outside the lock, since Await needs the lock to finish.
  if (impl_->waiter.joinable()) impl_->waiter.join();
  std::unique_ptr<base::ChildProcess> child;
  {
    std::lock_guard lock(impl_->mutex);
    child = std::move(impl_->child);
    impl_->waiting = false;
    impl_->cancelled = false;
    impl_->running = false;
    // processId is left as it was, so ProcessId still reports the last child after a stop.
    impl_->port = 0;
  }
  // The child is stopped outside the lock, waiting up to 2 s, so readers of the state are not held
  // up meanwhile.
  if (child) child->Stop(std::chrono::seconds(2));
}

}  // namespace desktop
