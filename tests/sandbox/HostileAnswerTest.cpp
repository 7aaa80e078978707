// The sandbox's hostile answers (--huge, --endless, --drip, --redirect) and the faults that meet
// the first requests of each key (--stall-first, --reset-first, --fail-first), met by libcurl:
// what the client ends with, what the request log records, and that the sandbox serves on.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CurlGet.h"
#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pages.h"
#include "sandbox/Pictures.h"
#include "support/SandboxProcess.h"

namespace {

using sandboxtest::Get;
using sandboxtest::GetOptions;
using sandboxtest::Received;
using testsupport::SandboxProcess;

constexpr std::size_t kMegabyte = 1024 * 1024;

// Byte i of every body the sandbox makes up is i % 251; the position of the first byte that is
// not, or the size when all are.
std::size_t FirstOffPattern(const std::string& body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (static_cast<unsigned char>(body[i]) != i % 251) return i;
  }
  return body.size();
}

void ExpectStillServing(const SandboxProcess& sandbox) {
  const Received echo =
      Get(sandbox.BaseUrl() + "/__test/echo", GetOptions().Trust(sandbox.CaFile()));
  ASSERT_EQ(echo.code, CURLE_OK) << curl_easy_strerror(echo.code);
  EXPECT_EQ(echo.body, "quillark-sandbox echo\n");
}

TEST(SandboxHostileAnswers, WhatTheClientEndsWith) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string path;
    GetOptions get;
    CURLcode code;  // how the transfer ends
    long status;
    std::function<void(const Received&, const std::string& port)> check;
  };
  const std::vector<Case> cases = {
      {"huge: the announced gigabyte trips a 1 MB cap before any byte",
       {"--huge", "/files/"},
       "/files/a.bin",
       GetOptions().Cap(kMegabyte),
       CURLE_FILESIZE_EXCEEDED,
       200,
       [](const Received& got, const std::string&) {
         EXPECT_EQ(got.Header("Content-Length"), "1073741824");
         EXPECT_EQ(got.Header("Content-Type"), "application/octet-stream");
         EXPECT_EQ(got.body, "");
       }},
      {"huge: 20 MB arrive whole without a cap",
       {"--huge", "/files/", "--huge-bytes", "20971520"},
       "/files/b.bin",
       GetOptions(),
       CURLE_OK,
       200,
       [](const Received& got, const std::string&) {
         ASSERT_EQ(got.body.size(), 20 * kMegabyte);
         EXPECT_EQ(FirstOffPattern(got.body), got.body.size());
       }},
      {"endless: chunked until the client stops after 1 MB",
       {"--endless", "/stream"},
       "/stream?part=1",
       GetOptions().StopAfter(kMegabyte),
       CURLE_WRITE_ERROR,
       200,
       [](const Received& got, const std::string&) {
         EXPECT_EQ(got.Header("Transfer-Encoding"), "chunked");
         EXPECT_GE(got.body.size(), kMegabyte);
         EXPECT_EQ(FirstOffPattern(got.body), got.body.size());
       }},
      {"drip: a few bytes, a byte per 100 ms, before the client's time-out",
       {"--drip", "/slow", "--drip-ms", "100"},
       "/slow/picture.jpg",
       GetOptions().TimeoutMs(1500),
       CURLE_OPERATION_TIMEDOUT,
       200,
       [](const Received& got, const std::string&) {
         EXPECT_GE(got.body.size(), 1u);
         EXPECT_LE(got.body.size(), 15u);
         EXPECT_EQ(FirstOffPattern(got.body), got.body.size());
       }},
      {"redirect: the Location names another name on the sandbox's port and scheme",
       {"--redirect", "/moved={scheme}://other.localhost:{port}/img/main/1.jpg"},
       "/moved/x.jpg",
       GetOptions(),
       CURLE_OK,
       302,
       [](const Received& got, const std::string& port) {
         EXPECT_EQ(got.Header("Location"), "http://other.localhost:" + port + "/img/main/1.jpg");
       }},
      {"redirect into its own prefix: a loop",
       {"--redirect", "/loop=http://127.0.0.1:{port}/loop/again"},
       "/loop",
       GetOptions().Follow(5),
       CURLE_TOO_MANY_REDIRECTS,
       302,
       [](const Received& got, const std::string& port) {
         EXPECT_EQ(got.Header("Location"), "http://127.0.0.1:" + port + "/loop/again");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SandboxProcess sandbox(c.args);
    const std::string port = std::to_string(sandbox.Port());
    const Received got = Get(sandbox.BaseUrl() + c.path, c.get);
    EXPECT_EQ(got.code, c.code) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, c.status);
    c.check(got, port);

    // Logged as the other prefix options are: the request, without a fault line.
    const std::vector<testsupport::LoggedRequest> log = sandbox.Requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().target, c.path);
    for (const testsupport::LoggedRequest& request : log) EXPECT_EQ(request.fault, "");

    // A client that went away early did not hurt the sandbox.
    ExpectStillServing(sandbox);
  }
}

// Path and query of a signed offer.get request made with the catalogue's credential `key`.
std::string GatewayTarget(const std::string& authority, const std::string& offerId,
                          std::size_t key) {
  const sandbox::Credential& credential = sandbox::TheCatalogue().credentials[key];
  const std::string url =
      platform_api::BuildOfferRequest(authority, offerId, credential.appKey, credential.appSecret);
  return url.substr(url.find('/', url.find("://") + 3));
}

TEST(SandboxHostileAnswers, TheFirstRequestsOfEachKeyMeetTheFault) {
  struct Case {
    std::vector<std::string> args;
    int first;          // N
    const char* fault;  // what the first N requests of a key meet
    // What the gateway's next request meets (a rate may still cut it; pictures are never cut).
    const char* nextGateway;
  };
  const std::vector<Case> cases = {
      {{"--reset-first", "2"}, 2, "reset", ""},
      {{"--stall-first", "1"}, 1, "stall", ""},
      {{"--fail-first", "2"}, 2, "fail", ""},
      {{"--fail-first", "1", "--truncate-rate", "1"}, 1, "fail", "truncate"},
  };
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Offer& offerA = catalogue.offers[0];
  const sandbox::Offer& offerB = catalogue.offers[1];
  const std::string& pictureA = offerA.imagePaths.front();
  const std::string& pictureB = offerB.imagePaths.front();
  ASSERT_NE(pictureA, pictureB);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1] + (c.args.size() > 2 ? " with a rate" : ""));
    SandboxProcess sandbox(c.args);
    const std::string authority = "127.0.0.1:" + std::to_string(sandbox.Port());

    // One request of a key, and whether the client met `fault` and the log names it.
    auto request = [&](const std::string& target, const std::string& whole,
                       const std::string& fault) {
      SCOPED_TRACE(target + " expecting \"" + fault + "\"");
      const Received got =
          Get(sandbox.BaseUrl() + target, GetOptions().TimeoutMs(fault == "stall" ? 300 : 5000));
      const std::vector<testsupport::LoggedRequest> log = sandbox.Requests();
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back().target, target);
      EXPECT_EQ(log.back().fault, fault);
      if (fault == "stall") {
        EXPECT_EQ(got.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, 0);
      } else if (fault == "reset") {
        EXPECT_NE(got.code, CURLE_OK);
        EXPECT_NE(got.code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(got.status, 0);
      } else if (fault == "fail") {
        ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, 503);
        EXPECT_NE(got.body, "");
      } else {
        ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, fault == "truncate" ? sandbox::TruncatedAnswer(whole) : whole);
      }
    };

    // A gateway key is the offer, whatever the app key and signature; a picture key its path.
    const std::string answerA = sandbox::OfferAnswer(offerA, authority);
    const std::string answerB = sandbox::OfferAnswer(offerB, authority);
    std::size_t key = 0;
    for (int i = 0; i < c.first; ++i)
      request(GatewayTarget(authority, offerA.offerId, key++ % 3), answerA, c.fault);
    request(GatewayTarget(authority, offerB.offerId, 0), answerB, c.fault);
    request(GatewayTarget(authority, offerA.offerId, key++ % 3), answerA, c.nextGateway);

    const std::string bytesA(sandbox::PictureForPath(pictureA).bytes);
    const std::string bytesB(sandbox::PictureForPath(pictureB).bytes);
    for (int i = 0; i < c.first; ++i) request(pictureA, bytesA, c.fault);
    request(pictureB, bytesB, c.fault);
    request(pictureA, bytesA, "");

    // Requests other than gateway and picture requests meet none of these faults.
    const Received keys = Get(sandbox.BaseUrl() + "/logo.xml");
    EXPECT_EQ(keys.status, 200);
    ExpectStillServing(sandbox);
  }
}

}  // namespace
