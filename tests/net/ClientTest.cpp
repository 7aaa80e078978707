// The network client itself: why a request failed, the asynchronous call and its executor,
// cancellation by stop token, and a shutdown that does not wait for stalled servers.

#include "net/Client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "RawCapture.h"
#include "net/WebFetch.h"
#include "support/SandboxProcess.h"
#include "support/WaitUntil.h"

namespace net {
namespace {

using testsupport::SandboxProcess;

class ClientTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the waits of a real network.
  ClientTest() {
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  static void SetUpTestSuite() {
    sandbox_ = std::make_unique<SandboxProcess>(
        std::vector<std::string>{"--stall", "/__stall", "--reset", "/__reset"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  static std::string Url(const std::string& path) { return sandbox_->BaseUrl() + path; }
  void SetUp() override { sandbox_->ClearRequests(); }

  // Waits (boundedly) until the client carries `count` requests.
  static void WaitForInFlight(const Client& client, std::size_t count) {
    testsupport::WaitUntil([&] { return client.InFlight() >= count; });
    ASSERT_EQ(client.InFlight(), count);
  }

  static Request Page(const std::string& url, const std::stop_source& stop = {}) {
    Request request;
    request.url = url;
    request.stop = stop.get_token();
    return request;
  }

  static std::unique_ptr<SandboxProcess> sandbox_;
  Client client_;
};

std::unique_ptr<SandboxProcess> ClientTest::sandbox_;

TEST_F(ClientTest, FailuresSayWhy) {
  struct Case {
    const char* what;
    std::string url;
    int timeoutSeconds;
    FetchError error;
    long status;
  };
  const std::vector<Case> cases = {
      {"answer", Url("/__test/echo"), 5, FetchError::kNone, 200},
      {"error page is an answer", Url("/__test/status?code=500"), 5, FetchError::kNone, 500},
      {"nobody listens", "http://127.0.0.1:" + std::to_string(nettest::UnusedPort()) + "/", 5,
       FetchError::kRefused, 0},
      {"connection reset", Url("/__reset/x"), 5, FetchError::kReset, 0},
      {"stalled past the time-out", Url("/__stall/x"), 1, FetchError::kTimeout, 0},
  };
  for (const Case& c : cases) {
    Request request;
    request.url = c.url;
    request.timeoutSeconds = c.timeoutSeconds;
    const FetchResult result = client_.FetchAndWait(request);
    EXPECT_EQ(result.error, c.error) << c.what << ": " << result.message;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.Ok(), c.error == FetchError::kNone) << c.what;
    EXPECT_EQ(result.message.empty(), c.error == FetchError::kNone) << c.what;
    EXPECT_EQ(FetchErrorText(c.error).empty(), c.error == FetchError::kNone) << c.what;
  }
  // A request that cannot be made at all fails without reaching the network.
  Request put;
  put.url = Url("/__test/echo");
  put.method = "PUT";
  sandbox_->ClearRequests();
  EXPECT_EQ(client_.FetchAndWait(put).error, FetchError::kFailed);
  EXPECT_TRUE(sandbox_->Requests().empty());
}

TEST_F(ClientTest, AStopTokenCancelsAStalledRequestAtOnce) {
  client_.SetTimeoutSeconds(90);
  std::stop_source stop;
  FetchResult result;
  std::thread waiter([&] { result = client_.FetchAndWait(Page(Url("/__stall/stop"), stop)); });
  WaitForInFlight(client_, 1);
  stop.request_stop();
  waiter.join();
  EXPECT_EQ(result.error, FetchError::kCancelled);
  EXPECT_TRUE(result.body.empty());
  EXPECT_EQ(client_.InFlight(), 0u);

  // A token that is stopped already makes no request at all, and the client goes on serving.
  sandbox_->ClearRequests();
  EXPECT_EQ(client_.FetchAndWait(Page(Url("/__test/echo"), stop)).error, FetchError::kCancelled);
  EXPECT_TRUE(sandbox_->Requests().empty());
  EXPECT_EQ(WebFetch(client_, Url("/__test/echo")), "quillark-sandbox echo\n");
}

// Fetch returns at once; the completion is handed to the given executor (here one that records
// the work for the test to run), never run on the client's thread.
TEST_F(ClientTest, FetchHandsItsCompletionToTheExecutor) {
  std::mutex mutex;
  std::vector<base::Task> handed;
  base::Executor recording = [&](base::Task task) {
    std::lock_guard lock(mutex);
    handed.push_back(std::move(task));
  };
  auto handedCount = [&] {
    std::lock_guard lock(mutex);
    return handed.size();
  };

  std::vector<FetchResult> results;
  std::stop_source stop;
  client_.Fetch(
      Page(Url("/__test/echo")), [&](FetchResult result) { results.push_back(std::move(result)); },
      recording);
  client_.Fetch(
      Page(Url("/__stall/async"), stop),
      [&](FetchResult result) { results.push_back(std::move(result)); }, recording);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return handedCount() == 1; }));
  EXPECT_TRUE(results.empty());  // handed over, not run
  EXPECT_EQ(client_.InFlight(), 1u);

  stop.request_stop();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return handedCount() == 2; }));
  for (base::Task& task : handed) task();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].body, "quillark-sandbox echo\n");
  EXPECT_EQ(results[1].error, FetchError::kCancelled);

  // A request that cannot be made completes before Fetch returns, through the executor as well.
  Request put = Page(Url("/__test/echo"));
  put.method = "PUT";
  client_.Fetch(
      put, [&](FetchResult result) { results.push_back(std::move(result)); }, recording);
  EXPECT_EQ(handedCount(), 3u);
}

TEST_F(ClientTest, ShutdownCancelsTwentyStalledRequestsByItsDeadline) {
  auto client = std::make_unique<Client>();
  client->SetTimeoutSeconds(90);
  constexpr int kRequests = 20;
  std::atomic<int> cancelled{0};
  for (int i = 0; i < kRequests; ++i) {
    client->Fetch(Page(Url("/__stall/" + std::to_string(i))),
                  [&](FetchResult result) { cancelled += result.error == FetchError::kCancelled; });
  }
  WaitForInFlight(*client, kRequests);
  EXPECT_TRUE(client->Shutdown(std::chrono::milliseconds(500)));
  EXPECT_EQ(cancelled.load(), kRequests);
  EXPECT_EQ(client->InFlight(), 0u);

  // After the shutdown new requests are refused at once.
  EXPECT_EQ(client->FetchAndWait(Page(Url("/__test/echo"))).error, FetchError::kCancelled);
  client.reset();
}

}  // namespace
}  // namespace net
