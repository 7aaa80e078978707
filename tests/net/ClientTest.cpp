// The network client itself: why a request failed, cancellation by stop token and by Cancel, and a
// shutdown that does not wait for stalled servers.

#include "net/Client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "RawCapture.h"
#include "net/WebFetch.h"
#include "support/SandboxProcess.h"

namespace net {
namespace {

using testsupport::SandboxProcess;
using Clock = std::chrono::steady_clock;

class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = std::make_unique<SandboxProcess>(
        std::vector<std::string>{"--stall", "/__stall", "--reset", "/__reset"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  static std::string Url(const std::string& path) { return sandbox_->BaseUrl() + path; }
  void SetUp() override { sandbox_->ClearRequests(); }

  // Waits (boundedly) until the client carries `count` requests.
  void WaitForInFlight(const Client& client, std::size_t count) {
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (client.InFlight() < count && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(client.InFlight(), count);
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
    WebFetchOptions options;
    options.timeoutSeconds = c.timeoutSeconds;
    const FetchResult result = WebFetchResult(client_, c.url, options);
    EXPECT_EQ(result.error, c.error) << c.what << ": " << result.message;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.Ok(), c.error == FetchError::kNone) << c.what;
    EXPECT_EQ(result.message.empty(), c.error == FetchError::kNone) << c.what;
    EXPECT_EQ(FetchErrorText(c.error).empty(), c.error == FetchError::kNone) << c.what;
  }
  // A request that cannot be made at all fails without reaching the network.
  WebFetchOptions put;
  put.method = "PUT";
  sandbox_->ClearRequests();
  EXPECT_EQ(WebFetchResult(client_, Url("/__test/echo"), put).error, FetchError::kFailed);
  EXPECT_TRUE(sandbox_->Requests().empty());
}

TEST_F(ClientTest, AStopTokenCancelsAStalledRequestAtOnce) {
  client_.SetTimeoutSeconds(90);
  std::stop_source stop;
  FetchResult result;
  std::thread waiter(
      [&] { result = WebFetchResult(client_, Url("/__stall/stop"), {}, stop.get_token()); });
  WaitForInFlight(client_, 1);
  const auto start = Clock::now();
  stop.request_stop();
  waiter.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(result.error, FetchError::kCancelled);
  EXPECT_TRUE(result.body.empty());
  EXPECT_EQ(client_.InFlight(), 0u);

  // A token that is stopped already makes no request at all, and the client goes on serving.
  sandbox_->ClearRequests();
  EXPECT_EQ(WebFetchResult(client_, Url("/__test/echo"), {}, stop.get_token()).error,
            FetchError::kCancelled);
  EXPECT_TRUE(sandbox_->Requests().empty());
  EXPECT_EQ(WebFetch(client_, Url("/__test/echo")), "quillark-sandbox echo\n");
}

TEST_F(ClientTest, ShutdownCancelsTwentyStalledRequestsByItsDeadline) {
  auto client = std::make_unique<Client>();
  client->SetTimeoutSeconds(90);
  constexpr int kRequests = 20;
  std::atomic<int> cancelled{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kRequests; ++i) {
    waiters.emplace_back([&, i] {
      const FetchResult result = WebFetchResult(*client, Url("/__stall/" + std::to_string(i)));
      cancelled += result.error == FetchError::kCancelled;
    });
  }
  WaitForInFlight(*client, kRequests);
  const auto start = Clock::now();
  EXPECT_TRUE(client->Shutdown(std::chrono::milliseconds(500)));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(cancelled.load(), kRequests);
  EXPECT_EQ(client->InFlight(), 0u);

  // After the shutdown new requests are refused at once.
  EXPECT_EQ(WebFetchResult(*client, Url("/__test/echo")).error, FetchError::kCancelled);
  client.reset();
}

}  // namespace
}  // namespace net
