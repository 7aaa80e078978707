// The sandbox server itself: start-up, the loopback rule, the request log and the fault options.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>

#include "base/ChildProcess.h"
#include "support/SandboxProcess.h"
#include "support/TestSockets.h"
#include "support/TestSystem.h"

namespace {

using testsupport::LoggedRequest;
using testsupport::SandboxProcess;

// Sends `request` to 127.0.0.1:port and collects what comes back within `wait`; `closed` tells
// whether the server closed the connection.
std::string Exchange(int port, const std::string& request, std::chrono::milliseconds wait,
                     bool& closed) {
  using namespace testsupport;
  // The flag is reset here so that one flag can be reused across calls.
  closed = false;
  const Socket fd = NewSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The marker text matches no expected answer, so a failed connect shows up as a mismatch.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    CloseSocket(fd);
    return "(no connection)";
  }
  send(fd, request.data(), static_cast<int>(request.size()), kSendFlags);
  std::string answer;
  // One deadline covers the whole exchange, and each poll waits only for the time left, rounded
  // up, so 0.3 ms left still polls for 1 ms.
  const auto limit = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd in{fd, POLLIN, 0};  // sleeps until bytes or the end of the connection arrive
    // On a poll time-out the loop comes round, finds no time left and ends.
    if (Poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const auto got = recv(fd, buffer, sizeof buffer, 0);
    // Zero means the server closed the connection; a negative result is counted as closed too.
    if (got <= 0) {
      closed = true;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  CloseSocket(fd);
  return answer;
}

TEST(SandboxServerTest, StartsAndAnswersTheEchoEndpoint) {
  SandboxProcess sandbox;
  ASSERT_GT(sandbox.Port(), 0);
  httplib::Client client("127.0.0.1", sandbox.Port());
  auto answer = client.Get("/__test/echo");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "quillark-sandbox echo\n");
}

TEST(SandboxServerTest, RefusesAddressesOutsideLoopback) {
  for (const char* address : {"10.1.2.3", "0.0.0.0", "192.168.1.1", "localhost", "::1"}) {
    SCOPED_TRACE(address);
    base::ChildProcess::Options quiet;
    // The child ends with the test process, and its output goes to temporary files that are
    // removed afterwards.
    quiet.endsWithParent = true;
    quiet.stdoutFile = testsupport::TemporaryFile("quillark-sandbox-out");
    quiet.stderrFile = quiet.stdoutFile + ".err";
    base::ChildProcess sandbox({testsupport::SandboxExecutable(), "--port", "0", "--bind", address},
                               quiet);
    // A refusal is exit code 2 within 30 seconds; an empty optional means the process was still
    // running.
    EXPECT_EQ(sandbox.WaitFor(std::chrono::seconds(30)), std::optional<int>(2));
    std::remove(quiet.stdoutFile.c_str());
    std::remove(quiet.stderrFile.c_str());
  }
}

TEST(SandboxServerTest, ListensOnAnyLoopbackAddress) {
  SandboxProcess sandbox({"--bind", "127.0.0.2"});
  httplib::Client client("127.0.0.2", sandbox.Port());
  auto answer = client.Get("/__test/echo");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST(SandboxServerTest, LogsEveryRequestWithHeadersAndBody) {
  SandboxProcess sandbox;
  httplib::Client client("127.0.0.1", sandbox.Port());
  // The body mixes a percent sign, line breaks and non-ASCII bytes, and the length 18 takes in the
  // literal's closing zero byte too, so the log must keep the bytes exactly.
  std::string body = std::string("a=1%\nline two\r\n\xD6\xD0", 18);
  ASSERT_TRUE(
      client.Post("/__test/post?q=%D6%D0&x=1", {{"X-Custom", "v\xD6"}}, body, "text/plain"));
  ASSERT_TRUE(client.Get("/no/route"));

  std::vector<LoggedRequest> requests = sandbox.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/__test/post?q=%D6%D0&x=1");
  EXPECT_EQ(requests[0].host, "127.0.0.1:" + std::to_string(sandbox.Port()));
  // The name is looked up in lower case, so header names are matched without regard to case.
  EXPECT_EQ(requests[0].Header("x-custom"), "v\xD6");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain");
  EXPECT_FALSE(requests[0].HasHeader("REMOTE_ADDR"));
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/no/route");

  // Clearing empties the log, and later requests are logged afresh.
  sandbox.ClearRequests();
  EXPECT_TRUE(sandbox.Requests().empty());
  ASSERT_TRUE(client.Get("/__test/echo"));
  ASSERT_EQ(sandbox.Requests().size(), 1u);
}

TEST(SandboxServerTest, FaultOptionsApplyByPathPrefix) {
  // --reset may be given more than once, and each of its prefixes applies.
  SandboxProcess sandbox(
      {"--stall", "/slow", "--reset", "/broken", "--reset", "/gone", "--not-found", "/missing"});
  auto request = [&](const std::string& path) {
    // Connection: close makes the server end the 404 exchange, so Exchange returns before its wait
    // runs out.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  };
  bool closed = false;

  // Reset: the connection ends without a single byte.
  for (const char* path : {"/broken/a", "/gone"}) {
    SCOPED_TRACE(path);
    // "/gone" is exactly equal to its prefix and is still reset.
    EXPECT_EQ(Exchange(sandbox.Port(), request(path), std::chrono::seconds(5), closed), "");
    EXPECT_TRUE(closed);
  }

  // Stall: nothing comes back while the client waits, and the request is already logged.
  EXPECT_EQ(Exchange(sandbox.Port(), request("/slow/x"), std::chrono::seconds(1), closed), "");
  // After one second the connection is still open: the server holds it without answering.
  EXPECT_FALSE(closed);

  // 404 with a page.
  std::string answer =
      Exchange(sandbox.Port(), request("/missing/p"), std::chrono::seconds(5), closed);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 404")) << answer;
  EXPECT_NE(answer.find("404 Not Found"), std::string::npos);

  std::vector<LoggedRequest> requests = sandbox.Requests();
  // The stalled request is logged in its place before any answer, and the log keeps the order of
  // arrival.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/broken/a");
  EXPECT_EQ(requests[1].target, "/gone");
  EXPECT_EQ(requests[2].target, "/slow/x");
  EXPECT_EQ(requests[3].target, "/missing/p");

  // Other paths are served as usual, stalls notwithstanding.
  httplib::Client client("127.0.0.1", sandbox.Port());
  // A stalled connection does not keep the server from answering other clients.
  auto echo = client.Get("/__test/echo");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->status, 200);
}

TEST(SandboxServerTest, LatencyDelaysEveryRequest) {
  SandboxProcess sandbox({"--latency-ms", "400"});
  httplib::Client client("127.0.0.1", sandbox.Port());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.Get("/__test/echo"));
  // Only a lower bound on the delay is checked.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

}  // namespace
