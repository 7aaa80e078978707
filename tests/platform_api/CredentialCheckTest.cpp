// Checking a credential against the sandbox's gateway: a good key, the gateway's own refusals, no
// gateway at all, and the asynchronous form through an executor.

#include "platform_api/CredentialCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/WaitUntil.h"

namespace platform_api {
namespace {

using testsupport::SandboxProcess;

class CredentialCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = std::make_unique<SandboxProcess>(
        std::vector<std::string>{"--refuse-key", Good(1).appKey, "--fail-offer", "610000000006"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { sandbox_->ClearRequests(); }

  static ApiCredential Good(std::size_t i = 0) {
    const sandbox::Credential& known = sandbox::TheCatalogue().credentials[i];
    return {known.appKey, known.appSecret};
  }
  static std::string Gateway() { return "127.0.0.1:" + std::to_string(sandbox_->Port()); }

  static std::unique_ptr<SandboxProcess> sandbox_;
  net::Client client_;
};

std::unique_ptr<SandboxProcess> CredentialCheckTest::sandbox_;

TEST_F(CredentialCheckTest, AGoodKeyIsUsableAndTheGatewaysRefusalsAreShownAsTheyStand) {
  struct Case {
    const char* name;
    ApiCredential credential;
    std::string offerId;
    bool usable;
    std::string message;  // UTF-8
  };
  const std::string wrongSecret = "Xq3LmZ8tRc";
  const std::vector<Case> cases = {
      {"good key", Good(), std::string(kDefaultCheckOfferId), true, "密钥可用"},
      {"good key, another offer", Good(2), sandbox::TheCatalogue().offers[0].offerId, true,
       "密钥可用"},
      {"wrong secret",
       {Good().appKey, wrongSecret},
       "610000000005",
       false,
       "Request signature is invalid"},
      {"unknown key",
       {"9900417", "Zz0BadKey9"},
       "610000000005",
       false,
       "App key is not allowed: 9900417"},
      {"refused key", Good(1), "610000000005", false, "App key is not allowed: " + Good(1).appKey},
      {"offer not there", Good(), "123", false, "Offer does not exist: 123"},
      {"gateway failing", Good(), "610000000006", false, "Service is temporarily unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CredentialCheck check = CheckCredential(client_, Gateway(), c.credential, c.offerId);
    EXPECT_EQ(check.usable, c.usable);
    EXPECT_EQ(base::GbkToUtf8(check.message), c.message);
    EXPECT_EQ(check.message.find(c.credential.appSecret), std::string::npos);
  }
}

TEST_F(CredentialCheckTest, TheCheckIsTheSignedRequestOfARunWithoutTheSecret) {
  ASSERT_TRUE(CheckCredential(client_, Gateway(), Good()).usable);
  const std::vector<testsupport::LoggedRequest> requests = sandbox_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string address =
      BuildOfferRequest(Gateway(), kDefaultCheckOfferId, Good().appKey, Good().appSecret);
  EXPECT_EQ("http://" + requests[0].host + requests[0].target, address);
  // A page request, as a run's worker makes it.
  EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(requests[0].target.find(Good().appSecret), std::string::npos);
}

TEST_F(CredentialCheckTest, NoGatewayIsTheNetworkFailure) {
  // The port of a sandbox that has ended: nobody listens there.
  int port = 0;
  {
    const SandboxProcess gone;
    port = gone.Port();
  }
  const CredentialCheck check =
      CheckCredential(client_, "127.0.0.1:" + std::to_string(port), Good());
  EXPECT_FALSE(check.usable);
  EXPECT_EQ(base::GbkToUtf8(check.message), "没有收到网关的回答：无法连接");
}

TEST_F(CredentialCheckTest, TheAsynchronousCheckHandsItsOutcomeToTheExecutor) {
  std::mutex mutex;
  std::vector<base::Task> queued;
  auto executor = [&](base::Task task) {
    std::lock_guard lock(mutex);
    queued.push_back(std::move(task));
  };
  std::optional<CredentialCheck> good;
  std::optional<CredentialCheck> wrong;
  CheckCredentialAsync(
      client_, Gateway(), Good(), kDefaultCheckOfferId,
      [&](CredentialCheck check) { good = check; }, executor);
  CheckCredentialAsync(
      client_, Gateway(), {Good().appKey, "nonsense"}, kDefaultCheckOfferId,
      [&](CredentialCheck check) { wrong = check; }, executor);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard lock(mutex);
    return queued.size() == 2;
  }));
  EXPECT_FALSE(good || wrong);  // only through the executor
  for (base::Task& task : queued) task();
  ASSERT_TRUE(good && wrong);
  EXPECT_TRUE(good->usable);
  EXPECT_EQ(base::GbkToUtf8(good->message), "密钥可用");
  EXPECT_FALSE(wrong->usable);
  EXPECT_EQ(base::GbkToUtf8(wrong->message), "Request signature is invalid");

  // A stopped check ends as a cancelled request.
  std::stop_source stop;
  stop.request_stop();
  std::optional<CredentialCheck> stopped;
  CheckCredentialAsync(
      client_, Gateway(), Good(), kDefaultCheckOfferId,
      [&](CredentialCheck check) { stopped = check; }, {}, stop.get_token());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return stopped.has_value(); }));
  EXPECT_FALSE(stopped->usable);
  EXPECT_EQ(base::GbkToUtf8(stopped->message), "没有收到网关的回答：已取消");
}

TEST(CredentialCheckOfTest, WhatAnAnswerSays) {
  struct Case {
    const char* name;
    net::FetchError error;
    long status;
    std::string body;
    bool usable;
    const char* message;
  };
  const std::string product =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
      "<toReturn><offerId>1</offerId><subject>T</subject></toReturn></result></Result></Response>"
      "</Responses></rsp>";
  const std::string refusal =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><error_response><code>402</code>"
      "<msg>签名无效</msg></error_response>";
  const Case cases[] = {
      {"a product", net::FetchError::kNone, 200, product, true, "密钥可用"},
      {"the gateway's text, read from UTF-8", net::FetchError::kNone, 200, refusal, false,
       "签名无效"},
      {"an empty answer", net::FetchError::kNone, 200, "", false,
       "网关的回答里没有宝贝（HTTP 状态 200）"},
      {"an error page", net::FetchError::kNone, 502, "<html><body>Bad gateway</body></html>", false,
       "网关的回答里没有宝贝（HTTP 状态 502）"},
      {"a time-out", net::FetchError::kTimeout, 0, "", false, "没有收到网关的回答：超时"},
      {"an unknown host", net::FetchError::kResolve, 0, "", false,
       "没有收到网关的回答：找不到主机"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net::FetchResult answer;
    answer.error = c.error;
    answer.status = c.status;
    answer.body = c.body;
    const CredentialCheck check = CredentialCheckOf(answer);
    EXPECT_EQ(check.usable, c.usable);
    EXPECT_EQ(base::GbkToUtf8(check.message), c.message);
  }
}

}  // namespace
}  // namespace platform_api
