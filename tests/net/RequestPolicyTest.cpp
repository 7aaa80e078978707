// What the client allows each kind of request: which failures are tried again and how often, the
// waits between the tries, and what a stop does to them.

#include "net/RequestPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "support/SandboxProcess.h"
#include "support/WaitUntil.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testsupport::SandboxProcess;

TEST(RequestPolicy, OnlyFailuresOnTheWayAreTriedAgain) {
  const struct {
    FetchError error;
    long status;
    bool retried;
  } cases[] = {
      {FetchError::kTimeout, 0, true},     {FetchError::kRefused, 0, true},
      {FetchError::kResolve, 0, true},     {FetchError::kReset, 0, true},
      {FetchError::kNone, 500, true},      {FetchError::kNone, 503, true},
      {FetchError::kNone, 200, false},     {FetchError::kNone, 404, false},
      {FetchError::kNone, 302, false},     {FetchError::kTooLarge, 0, false},
      {FetchError::kRedirected, 0, false}, {FetchError::kCancelled, 0, false},
      {FetchError::kFailed, 0, false},
  };
  for (const auto& c : cases) {
    FetchResult result;
    result.error = c.error;
    result.status = c.status;
    EXPECT_EQ(WorthRetrying(result), c.retried)
        << static_cast<int>(c.error) << " status " << c.status;
  }
  for (RequestKind kind :
       {RequestKind::kPage, RequestKind::kGateway, RequestKind::kXmlHttp, RequestKind::kPicture}) {
    EXPECT_EQ(PolicyOf(kind).tries, 3);
    EXPECT_GT(PolicyOf(kind).answerLimit, 0u);
  }
  // The signed address goes to the gateway and the key list's server only.
  EXPECT_FALSE(PolicyOf(RequestKind::kGateway).followsRedirects);
  EXPECT_FALSE(PolicyOf(RequestKind::kGateway).sendsReferer);
  EXPECT_FALSE(PolicyOf(RequestKind::kXmlHttp).followsRedirects);
  EXPECT_TRUE(PolicyOf(RequestKind::kPicture).followsRedirects);
}

// Doubling from the first wait up to the longest, each reduced by up to half at random.
TEST(RequestPolicy, WaitsDoubleUpToTheLongestWithJitter) {
  const struct {
    int nextTry;
    std::chrono::milliseconds full;
  } cases[] = {{2, 1000ms}, {3, 2000ms}, {4, 4000ms}, {5, 8000ms}, {6, 8000ms}, {40, 8000ms}};
  for (const auto& c : cases) {
    bool varied = false;
    std::chrono::milliseconds first{};
    for (int draw = 0; draw < 200; ++draw) {
      const std::chrono::milliseconds delay = RetryDelay(c.nextTry, 1000ms, 8000ms);
      EXPECT_LE(delay, c.full) << c.nextTry;
      EXPECT_GE(delay, c.full / 2) << c.nextTry;
      if (draw == 0) first = delay;
      varied = varied || delay != first;
    }
    EXPECT_TRUE(varied) << "no jitter at try " << c.nextTry;
  }
}

class RetryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = std::make_unique<SandboxProcess>(std::vector<std::string>{"--reset", "/__reset"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { sandbox_->ClearRequests(); }
  static std::size_t RequestsFor(const std::string& target) {
    std::size_t n = 0;
    for (const auto& request : sandbox_->Requests()) n += request.target == target ? 1 : 0;
    return n;
  }

  static std::unique_ptr<SandboxProcess> sandbox_;
  Client client_;
};

std::unique_ptr<SandboxProcess> RetryTest::sandbox_;

TEST_F(RetryTest, AResetIsTriedAgainAsThePolicySaysThenReported) {
  client_.SetRetryDelays(1ms, 2ms);
  for (RequestKind kind : {RequestKind::kPage, RequestKind::kGateway, RequestKind::kPicture}) {
    sandbox_->ClearRequests();
    Request request;
    request.kind = kind;
    request.url = sandbox_->BaseUrl() + "/__reset/r";
    const FetchResult result = client_.FetchAndWait(request);
    EXPECT_EQ(result.error, FetchError::kReset);
    EXPECT_EQ(result.tries, PolicyOf(kind).tries);
    EXPECT_EQ(RequestsFor("/__reset/r"), static_cast<std::size_t>(PolicyOf(kind).tries));
  }
  // An answer, an error status below 500 included, goes out once.
  Request missing;
  missing.url = sandbox_->BaseUrl() + "/__test/status?code=404";
  sandbox_->ClearRequests();
  EXPECT_EQ(client_.FetchAndWait(missing).tries, 1);
  EXPECT_EQ(sandbox_->Requests().size(), 1u);
}

// A stop during the wait before the next try ends the request at once, without another try; the
// wait here would otherwise last a minute.
TEST_F(RetryTest, AStopEndsTheWaitBeforeTheNextTry) {
  client_.SetRetryDelays(60s, 60s);
  std::stop_source stop;
  FetchResult result;
  std::thread waiter([&] {
    Request request;
    request.url = sandbox_->BaseUrl() + "/__reset/wait";
    request.stop = stop.get_token();
    result = client_.FetchAndWait(request);
  });
  ASSERT_TRUE(testsupport::WaitUntil([] { return RequestsFor("/__reset/wait") == 1; }));
  stop.request_stop();
  waiter.join();
  EXPECT_EQ(result.error, FetchError::kCancelled);
  EXPECT_EQ(RequestsFor("/__reset/wait"), 1u);
}

}  // namespace
}  // namespace net
