/*
 * WebFetch fetches a page through a Client and returns its body, or an empty string when the
 * result is not Ok; these tests pin down what goes on the wire and what comes back. A shared
 * sandbox with stall, reset and not-found prefixes logs each request with its headers. Its log is
 * cleared before every test, so OnlyRequest and HeaderNames can check the header values and the
 * set of header names. RawCapture is used where the order of the lines matters. The tests cover
 * the fixed headers, method and body lines, address parsing and encoding, extra headers,
 * redirects, error pages, failures, time-outs with retries, and many threads sharing one client.
 */
#include "net/RequestPolicy.h"
#include "net/WebFetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "RawCapture.h"
#include "base/CodePage.h"
#include "base/Text.h"
#include "support/SandboxProcess.h"

namespace net {
namespace {

using testsupport::LoggedRequest;
using testsupport::SandboxProcess;

// These are the exact strings the client must send, and both are compared verbatim.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char kAccept[] =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr char kEcho[] = "quillark-sandbox echo\n";

class WebFetchTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the waits of a real network.
  WebFetchTest() {
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  static void SetUpTestSuite() {
    // /__stall never answers, /__reset drops the connection, and /__missing answers 404 with a
    // page.
    sandbox_ = std::make_unique<SandboxProcess>(std::vector<std::string>{
        "--stall", "/__stall", "--reset", "/__reset", "--not-found", "/__missing"});
  }
  static void TearDownTestSuite() { sandbox_.reset(); }
  void SetUp() override { sandbox_->ClearRequests(); }

  static std::string Url(const std::string& path) { return sandbox_->BaseUrl() + path; }

  // The only request logged since the test began.
  static LoggedRequest OnlyRequest() {
    std::vector<LoggedRequest> requests = sandbox_->Requests();
    // This uses EXPECT rather than ASSERT because a helper that returns a value cannot use ASSERT;
    // with no request logged, an empty LoggedRequest lets the test go on and fail on its fields.
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? LoggedRequest{} : requests.back();
  }

  static std::set<std::string> HeaderNames(const LoggedRequest& request) {
    std::set<std::string> names;
    // A set sorts the names and drops repeats, so only which names appear is checked, not their
    // order or how often they appear.
    for (const auto& header : request.headers) names.insert(header.first);
    return names;
  }

  // A request that has returned, timed out or not, holds nothing of the client any more.
  bool NothingInFlight() const { return client_.InFlight() == 0; }

  static std::unique_ptr<SandboxProcess> sandbox_;
  Client client_;
};

std::unique_ptr<SandboxProcess> WebFetchTest::sandbox_;

// WebFetch with the method, body, extra header lines and time-out of `options`.
std::string WebFetch(Client& client, const std::string& url, Request options) {
  // The options are taken by value, and only the address is overwritten.
  options.url = url;
  FetchResult result = client.FetchAndWait(std::move(options));
  // Any result that is not Ok gives an empty string; error pages are Ok, as ErrorPagesAreBodies
  // shows.
  return result.Ok() ? std::move(result.body) : std::string();
}

TEST_F(WebFetchTest, PlainGetSendsTheFixedHeadersAndNothingElse) {
  std::string url = Url("/__test/echo?x=1");
  EXPECT_EQ(WebFetch(client_, url), kEcho);

  LoggedRequest request = OnlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/__test/echo?x=1");
  EXPECT_EQ(request.host, "127.0.0.1:" + std::to_string(sandbox_->Port()));
  EXPECT_EQ(request.Header("User-Agent"), kUserAgent);
  EXPECT_EQ(request.Header("Accept"), kAccept);
  // With no extra Referer line, the Referer is the request's own address.
  EXPECT_EQ(request.Header("Referer"), url);
  EXPECT_EQ(request.Header("Accept-Language"), "zh-cn");
  // Exactly these five names are allowed, so no other header, such as Connection or
  // Content-Length, may be sent.
  EXPECT_EQ(HeaderNames(request),
            (std::set<std::string>{"Accept", "Accept-Language", "Host", "Referer", "User-Agent"}));
  EXPECT_TRUE(request.body.empty());
}

TEST_F(WebFetchTest, HeaderLinesGoOutInOrderAfterTheExtraOnes) {
  nettest::RawCapture capture;
  Request options;
  // Each extra line must end in CRLF.
  options.extraHeaders = "X-First: 1\r\nX-Second: 2\r\n";
  EXPECT_EQ(WebFetch(client_, capture.BaseUrl() + "/p?q=1", options), "ok");
  std::string host = "127.0.0.1:" + std::to_string(capture.Port());
  // The expected order is Host, User-Agent, the extra lines, Accept, Referer, Accept-Language, and
  // then the blank line.
  EXPECT_EQ(capture.Request(),
            "GET /p?q=1 HTTP/1.1\r\n"
            "Host: " +
                host +
                "\r\n"
                "User-Agent: " +
                kUserAgent +
                "\r\n"
                "X-First: 1\r\n"
                "X-Second: 2\r\n"
                "Accept: " +
                kAccept +
                "\r\n"
                "Referer: " +
                capture.BaseUrl() +
                "/p?q=1\r\n"
                "Accept-Language: zh-cn\r\n"
                "\r\n");
}

TEST_F(WebFetchTest, APostsBodyLinesComeLast) {
  nettest::RawCapture capture;
  Request options;
  options.method = "POST";
  options.postData = "k=v";
  EXPECT_EQ(WebFetch(client_, capture.BaseUrl() + "/p", options), "ok");
  // For a POST, Content-Type and Content-Length follow Accept-Language, and the 3-byte body
  // follows the blank line.
  EXPECT_TRUE(
      capture.Request().ends_with("\r\nAccept-Language: zh-cn\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: 3\r\n"
                                  "\r\n"
                                  "k=v"));
}

TEST_F(WebFetchTest, ConnectsToTheHostPortAndPathTheAddressNames) {
  struct Case {
    std::string address;  // "PORT" stands for the listener's port
    std::string requestLine;
    std::string hostHeader;
  };
  // The host is lower-cased while the path keeps its case; an address without a path asks for "/";
  // an address without a scheme is accepted; and the GBK bytes and the space in the path are
  // percent-encoded.
  const Case cases[] = {
      {"http://LOCALHOST:PORT/A/b?C=D", "GET /A/b?C=D HTTP/1.1", "localhost:PORT"},
      {"http://Shop1.LocalHost:PORT/a?b=c", "GET /a?b=c HTTP/1.1", "shop1.localhost:PORT"},
      {"http://127.0.0.1:PORT", "GET / HTTP/1.1", "127.0.0.1:PORT"},
      {"127.0.0.1:PORT/no-scheme", "GET /no-scheme HTTP/1.1", "127.0.0.1:PORT"},
      {"http://127.0.0.1:PORT/" + base::Gbk("图片") + " 1.jpg",
       "GET /%CD%BC%C6%AC%201.jpg HTTP/1.1", "127.0.0.1:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    nettest::RawCapture capture;
    // Only the first "PORT" is replaced, and each text holds at most one.
    auto withPort = [&](std::string text) {
      std::size_t at = text.find("PORT");
      return at == std::string::npos ? text : text.replace(at, 4, std::to_string(capture.Port()));
    };
    EXPECT_EQ(WebFetch(client_, withPort(c.address)), "ok");
    std::string request = capture.Request();
    // The request line is everything before the first CRLF.
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.requestLine);
    EXPECT_NE(request.find("\r\nHost: " + withPort(c.hostHeader) + "\r\n"), std::string::npos);
  }
}

TEST_F(WebFetchTest, LineBreaksInTheAddressStayOutOfTheHeaders) {
  nettest::RawCapture capture;
  EXPECT_EQ(WebFetch(client_, capture.BaseUrl() + "/a\r\nX-Injected: 1"), "ok");
  std::string request = capture.Request();
  // In the request line, the CR, the LF and the space are percent-encoded.
  EXPECT_TRUE(request.starts_with("GET /a%0D%0AX-Injected:%201 HTTP/1.1\r\n")) << request;
  // The Referer drops the CR and LF bytes and keeps the rest of the address as it was.
  EXPECT_NE(request.find("\r\nReferer: " + capture.BaseUrl() + "/aX-Injected: 1\r\n"),
            std::string::npos)
      << request;
  // No header line may begin with the injected name.
  EXPECT_EQ(request.find("\r\nX-Injected"), std::string::npos) << request;
}

TEST_F(WebFetchTest, MethodDecidesVerbAndBodyLines) {
  struct Case {
    const char* method;
    const char* postData;
    const char* sentVerb;  // nullptr: nothing is sent
    const char* contentType;
    const char* contentLength;
  };
  // The method is matched without regard to case, and "" means GET; a GET ignores its body;
  // "a=1&b=%D6%D0" is 12 bytes, six before the escapes and six for them; PUT and DELETE send
  // nothing and give an empty string.
  const Case cases[] = {
      {"", "", "GET", nullptr, nullptr},
      {"get", "ignored", "GET", nullptr, nullptr},
      // No body: no lines of its own, only the transport's "Content-Length: 0".
      {"post", "", "POST", nullptr, "0"},
      {"POST", "a=1&b=%D6%D0", "POST", "application/x-www-form-urlencoded", "12"},
      {"PUT", "x", nullptr, nullptr, nullptr},
      {"DELETE", "", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("method ") + c.method + ", body " + c.postData);
    sandbox_->ClearRequests();
    Request options;
    options.method = c.method;
    options.postData = c.postData;
    std::string body = WebFetch(client_, Url("/__test/echo"), options);
    std::vector<LoggedRequest> requests = sandbox_->Requests();
    if (!c.sentVerb) {
      EXPECT_EQ(body, "");
      EXPECT_TRUE(requests.empty());
      continue;
    }
    EXPECT_EQ(body, kEcho);
    ASSERT_EQ(requests.size(), 1u);
    const LoggedRequest& request = requests[0];
    EXPECT_EQ(request.method, c.sentVerb);
    // Each of these lines is present exactly when the table names a value for it.
    EXPECT_EQ(request.HasHeader("Content-Type"), c.contentType != nullptr);
    EXPECT_EQ(request.HasHeader("Content-Length"), c.contentLength != nullptr);
    if (c.contentType) {
      EXPECT_EQ(request.Header("Content-Type"), c.contentType);
    }
    if (c.contentLength) {
      EXPECT_EQ(request.Header("Content-Length"), c.contentLength);
    }
    // Only a POST carries the body.
    EXPECT_EQ(request.body, c.sentVerb == std::string("POST") ? c.postData : "");
  }
}

TEST_F(WebFetchTest, PostCarriesItsBodyAndKeepsTheCallersContentType) {
  Request options;
  options.method = "POST";
  // The body holds a line break, a control byte and non-ASCII bytes, and /__test/post answers with
  // it, as the expectation shows.
  options.postData = std::string("line1\r\nline2 \x01\xD6\xD0", 15);
  EXPECT_EQ(WebFetch(client_, Url("/__test/post"), options), options.postData);
  EXPECT_EQ(OnlyRequest().body, options.postData);

  sandbox_->ClearRequests();
  options.postData = "<x/>";
  // The caller's Content-Type replaces the form default, and Content-Length 4 is computed from
  // "<x/>".
  options.extraHeaders = "Content-Type: text/xml\r\n";
  EXPECT_EQ(WebFetch(client_, Url("/__test/post"), options), "<x/>");
  LoggedRequest request = OnlyRequest();
  EXPECT_EQ(request.Header("Content-Type"), "text/xml");
  EXPECT_EQ(request.Header("Content-Length"), "4");
}

TEST_F(WebFetchTest, ExtraHeadersReplaceTheDefaultsTheyCarry) {
  struct Case {
    const char* extra;
    const char* accept;
    const char* referer;  // nullptr: the request address
    const char* language;
  };
  // Extra header names are matched without regard to case and replace the default line instead of
  // adding a second one; defaults they do not name stay.
  const Case cases[] = {
      {"accept: text/html\r\n", "text/html", nullptr, "zh-cn"},
      {"ACCEPT: text/plain\r\nREFERER: http://from.example/\r\n", "text/plain",
       "http://from.example/", "zh-cn"},
      {"Accept-Language: en\r\n", kAccept, nullptr, "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    sandbox_->ClearRequests();
    Request options;
    options.extraHeaders = c.extra;
    std::string url = Url("/__test/echo");
    EXPECT_EQ(WebFetch(client_, url, options), kEcho);
    LoggedRequest request = OnlyRequest();
    int acceptLines = 0;
    for (const auto& header : request.headers) {
      // Names are lower-cased before counting, so a duplicate Accept line in any case would show
      // up.
      acceptLines += base::ToLowerAscii(header.first) == "accept";
    }
    EXPECT_EQ(acceptLines, 1);
    EXPECT_EQ(request.Header("Accept"), c.accept);
    EXPECT_EQ(request.Header("Referer"), c.referer ? c.referer : url);
    EXPECT_EQ(request.Header("Accept-Language"), c.language);
  }
}

TEST_F(WebFetchTest, HeadersOfTheFinalAnswerAfterARedirect) {
  Request request;
  request.url = Url("/__test/redirect?to=/__test/echo");
  const FetchResult result = client_.FetchAndWait(request);
  EXPECT_EQ(result.body, kEcho);
  // result.headers holds the head of the final answer, from the status line to the blank line, not
  // the head of the redirect.
  EXPECT_TRUE(result.headers.starts_with("HTTP/1.1 200 OK\r\n")) << result.headers;
  EXPECT_TRUE(result.headers.ends_with("\r\n\r\n")) << result.headers;
  // Two requests reach the sandbox: the redirecting one and its target.
  EXPECT_EQ(sandbox_->Requests().size(), 2u);
}

TEST_F(WebFetchTest, APostRedirectedToAGetCarriesNoBodyLines) {
  Request options;
  options.method = "POST";
  options.postData = "a=1&b=22";
  options.timeoutSeconds = 20;
  EXPECT_EQ(WebFetch(client_, Url("/__test/redirect?to=/__test/echo"), options), kEcho);
  std::vector<LoggedRequest> requests = sandbox_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  // "a=1&b=22" is 8 bytes long.
  EXPECT_EQ(requests[0].Header("Content-Length"), "8");
  EXPECT_EQ(requests[0].body, "a=1&b=22");
  // The GET that follows the 302 has no body, so it must not announce one.
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/__test/echo");
  EXPECT_FALSE(requests[1].HasHeader("Content-Length"));
  EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(WebFetchTest, ErrorPagesAreBodies) {
  // A not-found prefix and an unrouted path both give a 404 page, which WebFetch returns as the
  // body.
  EXPECT_NE(WebFetch(client_, Url("/__missing/page.htm")).find("404 Not Found"), std::string::npos);
  EXPECT_NE(WebFetch(client_, Url("/no/such/route")).find("404 Not Found"), std::string::npos);
  EXPECT_EQ(WebFetch(client_, Url("/__test/status?code=500")), "status page 500\n");
}

TEST_F(WebFetchTest, FailuresGiveEmptyBytes) {
  Request options;
  options.timeoutSeconds = 5;
  EXPECT_EQ(WebFetch(client_, Url("/__reset/x"), options), "");
  EXPECT_EQ(
      WebFetch(client_, "http://127.0.0.1:" + std::to_string(nettest::UnusedPort()) + "/", options),
      "");
  // An address with a non-http scheme gives an empty result as well.
  EXPECT_EQ(WebFetch(client_, "ftp://127.0.0.1/file", options), "");
}

TEST_F(WebFetchTest, AStalledServerIsAbandonedAtTheTimeOut) {
  Request options;
  // Long enough for the request to reach the sandbox even in a sanitizer build.
  options.timeoutSeconds = 2;
  // Both retry delays are 1 ms, so the waits between tries barely add to the test's run time.
  client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
  EXPECT_EQ(WebFetch(client_, Url("/__stall/slow"), options), "");
  // Each try ended at the time-out, and a time-out is tried again as the policy says.
  const std::vector<LoggedRequest> requests = sandbox_->Requests();
  // There is one logged request per try, as many as the page policy allows, and all have the same
  // target.
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(PolicyOf(RequestKind::kPage).tries));
  for (const LoggedRequest& request : requests) EXPECT_EQ(request.target, "/__stall/slow");
  // The transfer was ended with the time-out; the sandbox never answers.
  EXPECT_TRUE(NothingInFlight());
  // The server is still usable afterwards.
  EXPECT_EQ(WebFetch(client_, Url("/__test/echo")), kEcho);
}

TEST_F(WebFetchTest, TimeOutZeroMeansTheClients) {
  client_.SetTimeoutSeconds(1);
  EXPECT_EQ(client_.TimeoutSeconds(), 1);
  auto start = std::chrono::steady_clock::now();
  Request request;
  request.url = Url("/__stall/default");
  // The request sets no time-out of its own, so the client's one second applies.
  const FetchResult result = client_.FetchAndWait(request);
  EXPECT_EQ(result.error, FetchError::kTimeout);
  // This bound is loose enough to leave room for the retries at one second each.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(NothingInFlight());

  // The time-out is the client's own: another client keeps the default.
  Client other;
  // The time-out belongs to each Client, and a new client starts at kDefaultTimeoutSeconds.
  EXPECT_EQ(other.TimeoutSeconds(), kDefaultTimeoutSeconds);
  // Zero and negative values both set the time-out to 90.
  client_.SetTimeoutSeconds(0);
  EXPECT_EQ(client_.TimeoutSeconds(), 90);
  client_.SetTimeoutSeconds(-3);
  EXPECT_EQ(client_.TimeoutSeconds(), 90);
}

TEST_F(WebFetchTest, ManyThreadsFetchAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kEach = 5;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each request asks for a different size, 1000 * t + i + 1; for example, thread 2 on try 3
        // asks for 2004. None of the sizes is zero, since an empty body would look like a failure.
        std::string bytes = std::to_string(1000 * t + i + 1);
        std::string body = WebFetch(client_, Url("/__test/big?bytes=" + bytes));
        good += body.size() == std::stoul(bytes);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kEach);
  // There is one logged request per fetch, so none of the fetches was tried again.
  EXPECT_EQ(sandbox_->Requests().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace net
