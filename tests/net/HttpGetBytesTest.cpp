/*
 * HttpGetBytes and HttpGetBytesResult fetch raw bytes, such as pictures, through a Client, and
 * these tests check both the request they send and what they return. One sandbox per suite serves
 * most requests, and its log is cleared before each test so that Requests() shows only that test's
 * traffic. RawCapture is used where the exact bytes of the request head matter. The checks cover
 * the HTTP/1.0 head, reuse of one connection per host, error pages, large bodies and bodies
 * without a length, empty results on failure, and encoding of the path.
 */
#include "net/HttpGetBytes.h"

#include <gtest/gtest.h>

#include <chrono>

#include <memory>

#include "RawCapture.h"
#include "base/CodePage.h"
#include "support/SandboxProcess.h"

namespace net {
namespace {

using testsupport::SandboxProcess;

class HttpGetBytesTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the waits of a real network.
  HttpGetBytesTest() {
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  static void SetUpTestSuite() {
    // Paths under /__reset end the connection without an answer, and the client tries them again;
    // the short retry delays set in the constructor keep those tests fast.
    sandbox_ = std::make_unique<SandboxProcess>(std::vector<std::string>{"--reset", "/__reset"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { sandbox_->ClearRequests(); }

  static std::string Url(const std::string& path) { return sandbox_->BaseUrl() + path; }

  static std::unique_ptr<SandboxProcess> sandbox_;
  Client client_;
};

std::unique_ptr<SandboxProcess> HttpGetBytesTest::sandbox_;

TEST_F(HttpGetBytesTest, SendsAnHttp10GetThatBypassesCaches) {
  nettest::RawCapture capture;
  EXPECT_EQ(HttpGetBytes(client_, capture.BaseUrl() + "/img/a.jpg"), "ok");
  // The head is compared as one string, so both the order of its lines and the absence of any
  // other line are checked.
  EXPECT_EQ(capture.Request(),
            "GET /img/a.jpg HTTP/1.0\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(capture.Port()) +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Accept: */*\r\n"
                "Pragma: no-cache\r\n"
                "Cache-Control: no-cache\r\n"
                "Connection: Keep-Alive\r\n"
                "\r\n");
}

// A worker's pictures from one host go over one connection.
TEST_F(HttpGetBytesTest, PicturesFromOneHostShareAConnection) {
  std::vector<long> made;
  for (const char* path : {"/img/main/a.jpg", "/img/main/b.png", "/img/main/c.jpg"}) {
    // The expected counts {1, 0, 0} mean that the first fetch opens a connection and the next two
    // open none.
    const FetchResult result = HttpGetBytesResult(client_, Url(path));
    EXPECT_EQ(result.status, 200) << path;
    made.push_back(result.connectionsMade);
  }
  EXPECT_EQ(made, (std::vector<long>{1, 0, 0}));
}

TEST_F(HttpGetBytesTest, ReturnsErrorPagesAsTheyCame) {
  for (int code : {404, 500, 302}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(HttpGetBytes(client_, Url("/__test/status?code=" + std::to_string(code))),
              "status page " + std::to_string(code) + "\n");
  }
}

TEST_F(HttpGetBytesTest, ReadsLargeBodiesWhole) {
  // This is 5 MiB plus 17 bytes, 5242897 in all, so the size is not a round multiple of any
  // buffer.
  constexpr std::size_t kSize = 5 * 1024 * 1024 + 17;
  std::string body = HttpGetBytes(client_, Url("/__test/big?bytes=" + std::to_string(kSize)));
  ASSERT_EQ(body.size(), kSize);
  std::size_t wrong = 0;
  // Mismatches are counted instead of asserted one by one, so a broken body gives a single failure
  // message.
  for (std::size_t i = 0; i < kSize; ++i) wrong += body[i] != static_cast<char>(i % 251);
  EXPECT_EQ(wrong, 0u);
}

TEST_F(HttpGetBytesTest, ReadsABodyWithoutAnnouncedLengthUntilTheEnd) {
  std::string picture(300000, '\x89');
  // The answer has no Content-Length, so the body ends only when RawCapture shuts down its side
  // after sending.
  nettest::RawCapture capture("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + picture);
  EXPECT_EQ(HttpGetBytes(client_, capture.BaseUrl() + "/p.png"), picture);
}

TEST_F(HttpGetBytesTest, EmptyWhenNoAnswerCame) {
  // A reset, a refused connection and a zero-length body all give the same empty string.
  EXPECT_EQ(HttpGetBytes(client_, Url("/__reset/p.jpg")), "");
  EXPECT_EQ(
      HttpGetBytes(client_, "http://127.0.0.1:" + std::to_string(nettest::UnusedPort()) + "/p.jpg"),
      "");
  EXPECT_EQ(HttpGetBytes(client_, Url("/__test/big?bytes=0")), "");
}

TEST_F(HttpGetBytesTest, EncodesAddressesWithChineseAndSpaces) {
  // The Host header keeps the name from the address together with the sandbox port, and the GBK
  // bytes and the space in the path are percent-encoded.
  std::string path = "/" + base::Gbk("图片") + "/a b.jpg";
  HttpGetBytes(client_, sandbox_->HostUrl("img.localhost") + path);
  std::vector<testsupport::LoggedRequest> requests = sandbox_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/%CD%BC%C6%AC/a%20b.jpg");
  EXPECT_EQ(requests[0].host, "img.localhost:" + std::to_string(sandbox_->Port()));
}

}  // namespace
}  // namespace net
