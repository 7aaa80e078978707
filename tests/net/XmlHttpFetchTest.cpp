#include "net/XmlHttpFetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "RawCapture.h"
#include "support/SandboxProcess.h"

namespace net {
namespace {

using testsupport::LoggedRequest;
using testsupport::SandboxProcess;

constexpr char kAccept[] =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

class XmlHttpFetchTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the waits of a real network.
  XmlHttpFetchTest() {
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  static void SetUpTestSuite() {
    sandbox_ = std::make_unique<SandboxProcess>(
        std::vector<std::string>{"--stall", "/__stall", "--not-found", "/__missing"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { sandbox_->ClearRequests(); }

  static std::string Url(const std::string& path) { return sandbox_->BaseUrl() + path; }

  static std::unique_ptr<SandboxProcess> sandbox_;
  Client client_;
};

std::unique_ptr<SandboxProcess> XmlHttpFetchTest::sandbox_;

// XmlHttpFetch with the method, body, referrer and time-out of `options`.
std::string XmlHttpFetch(Client& client, const std::string& url, Request options) {
  options.kind = RequestKind::kXmlHttp;
  options.url = url;
  FetchResult result = client.FetchAndWait(std::move(options));
  return result.Ok() ? std::move(result.body) : std::string();
}

TEST_F(XmlHttpFetchTest, SendsTheHeaderTableInOrder) {
  struct Case {
    Request options;
    std::string referrer;  // empty: the request address
  };
  Request withReferrer;
  withReferrer.referrer = "http://from.example/";
  const Case cases[] = {
      {Request{}, ""},
      {withReferrer, "http://from.example/"},
  };
  for (const Case& c : cases) {
    nettest::RawCapture capture;
    std::string url = capture.BaseUrl() + "/logo.xml";
    EXPECT_EQ(XmlHttpFetch(client_, url, c.options), "ok");
    EXPECT_EQ(capture.Request(),
              "GET /logo.xml HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(capture.Port()) +
                  "\r\n"
                  "User-Agent: Mozilla/4.0 (compatible)\r\n"
                  "Referrer: " +
                  (c.referrer.empty() ? url : c.referrer) +
                  "\r\n"
                  "Accept: " +
                  kAccept +
                  "\r\n"
                  "Accept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "\r\n");
  }
}

TEST_F(XmlHttpFetchTest, MethodAndBodyGoOutAsGiven) {
  struct Case {
    const char* method;
    const char* postData;
    const char* sentMethod;
    const char* contentLength;  // nullptr: no such header
  };
  const Case cases[] = {
      {"", "", "GET", nullptr},         {"GET", "", "GET", nullptr}, {"POST", "", "POST", "0"},
      {"POST", "k=v&n=1", "POST", "7"}, {"PUT", "x", "PUT", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.postData);
    sandbox_->ClearRequests();
    Request options;
    options.method = c.method;
    options.postData = c.postData;
    XmlHttpFetch(client_, Url("/__test/echo"), options);
    std::vector<LoggedRequest> requests = sandbox_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.sentMethod);
    EXPECT_EQ(requests[0].body, c.postData);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].HasHeader("Content-Length"), c.contentLength != nullptr);
    if (c.contentLength) {
      EXPECT_EQ(requests[0].Header("Content-Length"), c.contentLength);
    }
  }
  Request post;
  post.method = "POST";
  post.postData = "echo me";
  EXPECT_EQ(XmlHttpFetch(client_, Url("/__test/post"), post), "echo me");
}

TEST_F(XmlHttpFetchTest, ErrorPagesAreBodiesAndFailuresAreEmpty) {
  EXPECT_NE(XmlHttpFetch(client_, Url("/__missing/logo.xml")).find("404 Not Found"),
            std::string::npos);
  EXPECT_EQ(XmlHttpFetch(client_, Url("/__test/status?code=503")), "status page 503\n");
  EXPECT_EQ(XmlHttpFetch(client_,
                         "http://127.0.0.1:" + std::to_string(nettest::UnusedPort()) + "/logo.xml"),
            "");
}

TEST_F(XmlHttpFetchTest, AStalledServerEndsAtTheTimeOuts) {
  Request options;
  options.timeoutSeconds = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(XmlHttpFetch(client_, Url("/__stall/logo.xml"), options), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(XmlHttpFetchTest, ReachesLoopbackHostNames) {
  EXPECT_EQ(XmlHttpFetch(client_, sandbox_->HostUrl("config.localhost") + "/__test/echo"),
            "quillark-sandbox echo\n");
  EXPECT_EQ(sandbox_->Requests().at(0).host,
            "config.localhost:" + std::to_string(sandbox_->Port()));
}

}  // namespace
}  // namespace net
