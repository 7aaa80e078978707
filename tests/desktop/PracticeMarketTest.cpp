// The practice market: the addresses pointed at it, finding and starting the sandbox (waiting and
// through an executor), the failures a user is told about, and the sandbox ending with the program
// that started it, also when that program is killed.

#include "desktop/PracticeMarket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "base/CodePage.h"
#include "net/Client.h"
#include "net/WebFetch.h"
#include "platform_api/CredentialPool.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"
#include "support/TestSystem.h"
#include "support/WaitUntil.h"

#ifndef QUILLARK_PRACTICE_HOLDER_PATH
#error "QUILLARK_PRACTICE_HOLDER_PATH must name the practice_market_holder test program"
#endif

namespace desktop {
namespace {

using namespace std::chrono_literals;
using testsupport::ProcessGone;
using testsupport::ScopedEnv;
using testsupport::WaitUntil;

// An executor that keeps the work until the test runs it, as a window's queue does.
class QueueExecutor {
 public:
  // The returned closure captures this, so the QueueExecutor must outlive any market that may
  // still post to it. Posting can come from another thread than the test's, hence the lock.
  base::Executor Executor() {
    return [this](base::Task task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    };
  }
  // The mutex is mutable so that this const method can lock it.
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  // The queue is swapped out under the lock and the tasks are run without holding it. A task that
  // posts again therefore cannot deadlock, and what it posts waits for the next RunAll.
  void RunAll() {
    std::deque<base::Task> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (base::Task& task : tasks) task();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<base::Task> tasks_;
};

TEST(PracticeMarketTest, LocalAddressesArePointedAtThePracticeMarket) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://shop3.localhost/", "http://shop3.localhost:4711/"},
      {"http://shop3.localhost:8964/page/offerlist.htm?p=2",
       "http://shop3.localhost:4711/page/offerlist.htm?p=2"},
      {"HTTP://Shop1.LocalHost", "HTTP://Shop1.LocalHost:4711"},
      {"http://localhost:80/x", "http://localhost:4711/x"},
      {"shop2.localhost/", "shop2.localhost:4711/"},
      {"http://127.0.0.1:8964/offer/1.html", "http://127.0.0.1:4711/offer/1.html"},
      {"http://127.12.0.254/", "http://127.12.0.254:4711/"},
      {"http://list.localhost/search.htm?catId=2002#top",
       "http://list.localhost:4711/search.htm?catId=2002#top"},
      {"  http://shop4.localhost/ ", "http://shop4.localhost:4711/"},
      // Anything else stays as it is.
      {"http://shop1.example.com/", "http://shop1.example.com/"},
      {"http://localhost.example.com:8964/", "http://localhost.example.com:8964/"},
      {"http://mylocalhost/", "http://mylocalhost/"},
      {"http://.localhost/", "http://.localhost/"},
      {"http://128.0.0.1:8964/", "http://128.0.0.1:8964/"},
      {"http://127.0.0/", "http://127.0.0/"},
      {"http://127.0.0.256/", "http://127.0.0.256/"},
      {"http://detail.1688.com/offer/1.html?x=shop1.localhost",
       "http://detail.1688.com/offer/1.html?x=shop1.localhost"},
      {"", ""},
  };
  for (const auto& [address, pointed] : cases) {
    EXPECT_EQ(PointAtPracticeMarket(address, 4711), pointed) << address;
  }
}

TEST(PracticeMarketTest, EveryServerAddressPointsAtItAndTheRestStays) {
  net::Addresses configured;
  // Even an empty config server is replaced by the practice address.
  configured.configServer = "";
  configured.openApiHost = "gw.example.com";
  configured.detailHosts = {"detail.example.com"};
  configured.helpPage = "file:///help.htm";
  const net::Addresses practice = PracticeAddresses(configured, 4711);
  // The config server gets a scheme and the open API host does not. The sample shop is replaced,
  // and every other address is copied unchanged.
  EXPECT_EQ(practice.configServer, "http://127.0.0.1:4711");
  EXPECT_EQ(practice.openApiHost, "127.0.0.1:4711");
  EXPECT_EQ(practice.sampleShop, "http://shop1.localhost:4711/");
  EXPECT_EQ(practice.detailHosts, configured.detailHosts);
  EXPECT_EQ(practice.marketItemPage, configured.marketItemPage);
  EXPECT_EQ(practice.helpPage, configured.helpPage);
  EXPECT_EQ(practice.supportChat, configured.supportChat);
  // PracticeNotice is GBK, so it is compared after conversion.
  EXPECT_EQ(base::GbkToUtf8(PracticeNotice()),
            "离线练习：数据来自本机的练习市场，数据包只含样例数据，不能导入真实店铺。");
}

TEST(PracticeMarketTest, TheSandboxIsFoundInTheBuildTreeOrWhereTheVariableSays) {
  {
    // A null value unsets the variable for this scope only.
    ScopedEnv unset(kSandboxVariable, nullptr);
    // The message is prefilled so the test can show that success clears it.
    std::string message = "before";
    const std::string found = FindSandboxProgram(&message);
    ASSERT_FALSE(found.empty()) << base::GbkToUtf8(message);
    EXPECT_EQ(message, "");
    // The paths are compared as files, not as strings, since the found path may be spelled
    // differently from the test's.
    EXPECT_TRUE(std::filesystem::equivalent(testsupport::FsPath(found),
                                            testsupport::FsPath(testsupport::SandboxExecutable())))
        << found;
  }
  testsupport::TempDir dir;
  const std::string missing = dir.File("gone") + std::string(base::kExecutableSuffix);
  {
    // When the variable names a file that does not exist, nothing is returned and the message
    // names both the file and the variable, so the search does not fall back to the build tree.
    ScopedEnv named(kSandboxVariable, missing.c_str());
    std::string message;
    EXPECT_EQ(FindSandboxProgram(&message), "");
    EXPECT_NE(base::GbkToUtf8(message).find(missing), std::string::npos);
    EXPECT_NE(base::GbkToUtf8(message).find(kSandboxVariable), std::string::npos);
    // A market without a program of its own fails with that message.
    PracticeMarket market;
    const PracticeStart start = market.Start();
    EXPECT_FALSE(start.started);
    EXPECT_EQ(start.message, message);
    EXPECT_FALSE(market.Running());
  }
  // A variable that names an existing program is returned exactly as written.
  ScopedEnv named(kSandboxVariable, testsupport::SandboxExecutable().c_str());
  EXPECT_EQ(FindSandboxProgram(), testsupport::SandboxExecutable());
}

// An installed program looks for the sandbox only beside itself; one in the build tree also in the
// build tree's sandbox folder, never in a folder above its own.
TEST(PracticeMarketTest, OnlyAProgramInTheBuildTreeLooksBeyondItsOwnFolder) {
  // The program's folder always comes first. The build tree's sandbox folder is added only when
  // the program's folder lies inside the build folder on a separator boundary. An empty build
  // folder means there is no build tree.
  struct Case {
    const char* program;
    const char* build;
    char separator;
    std::vector<std::string> candidates;
  };
  const std::string linuxName = "quillark-sandbox";
  const std::string windowsName = "quillark-sandbox.exe";
  const Case cases[] = {
      // Installed.
      {"/usr/bin", "/home/u/quillark/build", '/', {"/usr/bin/quillark-sandbox"}},
      {"C:\\Program Files\\Quillark",
       "Z:/work/quillark/build-windows",
       '\\',
       {"C:\\Program Files\\Quillark\\quillark-sandbox.exe"}},
      {"C:\\Program Files\\Quillark",
       "",
       '\\',
       {"C:\\Program Files\\Quillark\\quillark-sandbox.exe"}},
      // A folder beside the build folder whose name begins with its name is not in it.
      {"/home/u/quillark/build-programs/cli",
       "/home/u/quillark/build",
       '/',
       {"/home/u/quillark/build-programs/cli/quillark-sandbox"}},
      {"Z:\\work\\quillark\\build-windows-old\\cli",
       "Z:/work/quillark/build-windows",
       '\\',
       {"Z:\\work\\quillark\\build-windows-old\\cli\\quillark-sandbox.exe"}},
      // Linux folders differ in case.
      {"/home/u/Quillark/build/cli",
       "/home/u/quillark/build",
       '/',
       {"/home/u/Quillark/build/cli/quillark-sandbox"}},
      // In the build tree, at any depth.
      {"/home/u/quillark/build/cli",
       "/home/u/quillark/build",
       '/',
       {"/home/u/quillark/build/cli/quillark-sandbox",
        "/home/u/quillark/build/sandbox/quillark-sandbox"}},
      {"/home/u/quillark/build/tests/desktop",
       "/home/u/quillark/build/",
       '/',
       {"/home/u/quillark/build/tests/desktop/quillark-sandbox",
        "/home/u/quillark/build/sandbox/quillark-sandbox"}},
      {"/home/u/quillark/build",
       "/home/u/quillark/build",
       '/',
       {"/home/u/quillark/build/quillark-sandbox",
        "/home/u/quillark/build/sandbox/quillark-sandbox"}},
      // Windows compares with either separator and without regard to case.
      {"z:\\WORK\\quillark\\build-windows\\src\\app",
       "Z:/work/quillark/build-windows",
       '\\',
       {"z:\\WORK\\quillark\\build-windows\\src\\app\\quillark-sandbox.exe",
        "Z:/work/quillark/build-windows\\sandbox\\quillark-sandbox.exe"}},
  };
  // The separator chooses the platform, and with it the program name that carries or lacks the
  // suffix.
  for (const Case& c : cases) {
    const std::string& name = c.separator == '/' ? linuxName : windowsName;
    EXPECT_EQ(SandboxCandidates(c.program, c.build, name, c.separator), c.candidates)
        << c.program << " in " << c.build;
  }
}

TEST(PracticeMarketTest, StartsTheSandboxOnAFreePortAndStopsIt) {
  PracticeMarket market(testsupport::SandboxExecutable());
  EXPECT_FALSE(market.Running());
  // Before any start the process id is 0.
  EXPECT_EQ(market.ProcessId(), 0);
  const PracticeStart start = market.Start();
  ASSERT_TRUE(start.started) << base::GbkToUtf8(start.message);
  EXPECT_GT(start.port, 0);
  EXPECT_EQ(start.message, "");
  EXPECT_TRUE(market.Running());
  EXPECT_EQ(market.Port(), start.port);
  const long processId = market.ProcessId();
  EXPECT_FALSE(ProcessGone(processId));
  // Starting again gives the running market.
  EXPECT_EQ(market.Start().port, start.port);
  EXPECT_EQ(market.ProcessId(), processId);

  // It serves the key list, the gateway and the shops at the addresses pointed at it.
  net::Client client;
  // The default addresses are pointed at the market's port.
  const net::Addresses addresses = market.Addresses(net::Addresses());
  // The practice market's key list holds three credentials.
  EXPECT_EQ(platform_api::LoadCredentialPool(client, addresses.configServer).size(), 3u);
  EXPECT_NE(net::WebFetch(client, addresses.sampleShop + "page/offerlist.htm").find("offer-count"),
            std::string::npos);

  // Stop ends the process and resets the port to 0.
  market.Stop();
  EXPECT_FALSE(market.Running());
  EXPECT_EQ(market.Port(), 0);
  EXPECT_TRUE(ProcessGone(processId));
}

TEST(PracticeMarketTest, TheAsynchronousStartHandsItsOutcomeToTheExecutor) {
  QueueExecutor queue;
  std::optional<PracticeStart> outcome;
  PracticeMarket market(testsupport::SandboxExecutable());
  market.StartAsync(queue.Executor(), [&outcome](PracticeStart start) { outcome = start; });
  // The outcome is posted from elsewhere, so the test waits until something is queued.
  ASSERT_TRUE(WaitUntil([&] { return queue.Size() > 0; }));
  // Nothing reaches the callback until the queued task runs.
  EXPECT_FALSE(outcome.has_value());  // only through the executor
  queue.RunAll();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(outcome->started) << base::GbkToUtf8(outcome->message);
  EXPECT_EQ(outcome->port, market.Port());
  EXPECT_TRUE(market.Running());

  // A running market hands its outcome again.
  outcome.reset();
  // RunAll follows without a wait, so for a market that is already running StartAsync must have
  // queued the outcome before it returned.
  market.StartAsync(queue.Executor(), [&outcome](PracticeStart start) { outcome = start; });
  queue.RunAll();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->port, market.Port());
}

TEST(PracticeMarketTest, AStartStillWaitingIsCancelledWhenTheMarketGoes) {
  // A sandbox that never says where it listens: the market is gone long before the time limit.
  ScopedEnv silent("QUILLARK_HOLDER_SILENT", "1");
  QueueExecutor queue;
  long processId = 0;
  {
    // The holder run with the silent variable set never prints where it listens, so the start
    // stays pending.
    PracticeMarket market(QUILLARK_PRACTICE_HOLDER_PATH);
    market.StartAsync(queue.Executor(), [](PracticeStart) { ADD_FAILURE() << "delivered"; });
    // The process id is known as soon as StartAsync returns, while the market is not yet Running.
    processId = market.ProcessId();
    ASSERT_GT(processId, 0);
    EXPECT_FALSE(ProcessGone(processId));
    EXPECT_FALSE(market.Running());
  }
  // Destroying the market ends the pending process and posts nothing; the callback would record a
  // failure if it ran.
  EXPECT_TRUE(ProcessGone(processId));
  EXPECT_EQ(queue.Size(), 0u);

  // Stop does the same, and the market can be started again afterwards.
  PracticeMarket market(QUILLARK_PRACTICE_HOLDER_PATH);
  market.StartAsync(queue.Executor(), [](PracticeStart) { ADD_FAILURE() << "delivered"; });
  processId = market.ProcessId();
  // Stop on a pending start likewise ends the process and queues no outcome.
  market.Stop();
  EXPECT_TRUE(ProcessGone(processId));
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(PracticeMarketTest, ASandboxThatDoesNotStartIsReportedWithItsOwnText) {
  testsupport::TempDir dir;
  const std::string missing = dir.File("quillark-sandbox") + std::string(base::kExecutableSuffix);
  struct Case {
    std::string program;
    const char* text;
  };
  const Case cases[] = {
      {missing, "练习市场程序无法启动："},
      {QUILLARK_PRACTICE_HOLDER_PATH,
       "练习市场没有启动：quillark-sandbox: cannot listen on 127.0.0.1 (test double)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The waiting start and the start through an executor must report a failure in the same way.
    for (const bool waiting : {true, false}) {
      PracticeMarket market(c.program);
      PracticeStart start;
      if (waiting) {
        start = market.Start();
      } else {
        QueueExecutor queue;
        market.StartAsync(queue.Executor(), [&start](PracticeStart outcome) { start = outcome; });
        ASSERT_TRUE(WaitUntil([&] { return queue.Size() > 0; }));
        queue.RunAll();
      }
      EXPECT_FALSE(start.started);
      EXPECT_EQ(start.port, 0);
      const std::string message = base::GbkToUtf8(start.message);
      // rfind at 0 checks that the message begins with the expected text.
      EXPECT_EQ(message.rfind(c.text, 0), 0u) << message;
      EXPECT_FALSE(market.Running());
    }
  }
}

// The program that started the practice market is killed (SIGKILL on Linux, TerminateProcess on
// Windows): the sandbox goes with it.
TEST(PracticeMarketTest, TheSandboxEndsWhenItsProgramIsKilled) {
  base::ChildProcess::Options options;
  // The holder's stdout is piped so its "sandbox <id> <port>" line can be read.
  options.pipeStdout = true;
  base::ChildProcess holder({QUILLARK_PRACTICE_HOLDER_PATH, testsupport::SandboxExecutable()},
                            options);
  const std::string line = holder.ReadFirstLine(30s);
  long processId = 0;
  int port = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "sandbox %ld %d", &processId, &port), 2) << line;
  ASSERT_FALSE(ProcessGone(processId));
  net::Client client;
  // The key list is served at the root of the sandbox's port.
  const std::string keyList = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(platform_api::LoadCredentialPool(client, keyList).size(), 3u);

  // Killing the holder must also end the sandbox it started, within 30 seconds.
  holder.Kill();
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(processId); }, 30s));
  // With nothing listening on the port, loading the key list gives an empty pool.
  EXPECT_TRUE(platform_api::LoadCredentialPool(client, keyList).empty());
}

}  // namespace
}  // namespace desktop
