// The sandbox's seeded fault rates: which requests they touch, what the client meets, the "fault"
// line of the request log, and that one seed always gives the same faults to the same requests.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform_api/OfferRequest.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pages.h"
#include "support/SandboxProcess.h"

namespace {

using testsupport::SandboxProcess;

// Path and query of a signed offer.get request (what follows "http://host").
std::string GatewayTarget(const std::string& host, const std::string& offerId) {
  const sandbox::Credential& key = sandbox::TheCatalogue().credentials[0];
  const std::string url = platform_api::BuildOfferRequest(host, offerId, key.appKey, key.appSecret);
  return url.substr(url.find('/', std::string("http://").size()));
}

std::vector<std::string> OfferIds(std::size_t count) {
  std::vector<std::string> ids;
  for (const sandbox::Offer& offer : sandbox::TheCatalogue().offers) {
    if (ids.size() == count) break;
    ids.push_back(offer.offerId);
  }
  return ids;
}

std::vector<std::string> PicturePaths(std::size_t count) {
  std::vector<std::string> paths;
  for (const sandbox::Offer& offer : sandbox::TheCatalogue().offers) {
    for (const std::string& path : offer.imagePaths) {
      if (paths.size() < count && std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(path);
    }
  }
  return paths;
}

// The fault logged for each request, by the request's offer ID or picture path.
std::map<std::string, std::string> FaultsByKey(const SandboxProcess& sandbox) {
  std::map<std::string, std::string> faults;
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    const std::size_t id = request.target.find("offerId=");
    const std::string key =
        id == std::string::npos
            ? request.target
            : request.target.substr(id + 8, request.target.find('&', id) - id - 8);
    faults[key] = request.fault;
  }
  return faults;
}

// Sends every gateway and picture request once, in the given order, and checks what the client
// meets against the fault the log names.
void RequestAll(SandboxProcess& sandbox, const std::vector<std::string>& ids,
                const std::vector<std::string>& pictures) {
  const std::string host = "127.0.0.1:" + std::to_string(sandbox.Port());
  httplib::Client client("127.0.0.1", sandbox.Port());
  client.set_read_timeout(5, 0);
  for (const std::string& id : ids) {
    auto answer = client.Get(GatewayTarget(host, id).c_str());
    const std::vector<testsupport::LoggedRequest> log = sandbox.Requests();
    ASSERT_FALSE(log.empty());
    const std::string& fault = log.back().fault;
    const std::string whole = sandbox::OfferAnswer(*sandbox::TheCatalogue().FindOffer(id), host);
    if (fault == "reset") {
      EXPECT_FALSE(answer) << id;
    } else if (fault == "truncate") {
      ASSERT_TRUE(answer) << id;
      EXPECT_EQ(answer->body, sandbox::TruncatedAnswer(whole));
      EXPECT_LT(answer->body.size(), whole.size());
    } else {
      EXPECT_EQ(fault, "") << id;
      ASSERT_TRUE(answer) << id;
      EXPECT_EQ(answer->body, whole);
    }
  }
  for (const std::string& path : pictures) {
    auto answer = client.Get(path.c_str());
    const std::string fault = sandbox.Requests().back().fault;
    if (fault == "reset") {
      EXPECT_FALSE(answer) << path;
    } else {
      ASSERT_TRUE(answer) << path;
      EXPECT_EQ(answer->status, fault == "not-found" ? 404 : 200) << path << " " << fault;
    }
  }
}

TEST(SandboxFaultRates, ShareOfFaultsAndWhatTheClientMeets) {
  SandboxProcess sandbox(
      {"--reset-rate", "0.2", "--truncate-rate", "0.3", "--not-found-rate", "0.25", "--seed", "7"});
  const std::vector<std::string> ids = OfferIds(200);
  const std::vector<std::string> pictures = PicturePaths(200);
  RequestAll(sandbox, ids, pictures);

  std::map<std::string, int> gateway, picture;
  for (const auto& [key, fault] : FaultsByKey(sandbox)) {
    (key.starts_with("/img/") ? picture : gateway)[fault]++;
  }
  // 200 draws each: the shares land near the rates (the draws are fixed by the seed, so these
  // bounds are met or missed the same way every time).
  EXPECT_GT(gateway["reset"], 20);
  EXPECT_LT(gateway["reset"], 60);
  EXPECT_GT(gateway["truncate"], 35);
  EXPECT_LT(gateway["truncate"], 85);
  EXPECT_EQ(gateway["not-found"], 0);
  EXPECT_GT(picture["reset"], 20);
  EXPECT_LT(picture["reset"], 60);
  EXPECT_GT(picture["not-found"], 30);
  EXPECT_LT(picture["not-found"], 70);
  EXPECT_EQ(picture["truncate"], 0);
}

TEST(SandboxFaultRates, TheSeedDecidesWhateverTheOrder) {
  const std::vector<std::string> ids = OfferIds(60);
  const std::vector<std::string> pictures = PicturePaths(60);
  const std::vector<std::string> args = {"--reset-rate",     "0.1", "--truncate-rate", "0.2",
                                         "--not-found-rate", "0.2"};
  auto faults = [&](const std::string& seed, bool reversed) {
    std::vector<std::string> withSeed = args;
    withSeed.insert(withSeed.end(), {"--seed", seed});
    SandboxProcess sandbox(withSeed);
    RequestAll(sandbox, reversed ? std::vector<std::string>(ids.rbegin(), ids.rend()) : ids,
               reversed ? std::vector<std::string>(pictures.rbegin(), pictures.rend()) : pictures);
    return FaultsByKey(sandbox);
  };
  const auto first = faults("11", false);
  EXPECT_EQ(first.size(), ids.size() + pictures.size());
  EXPECT_EQ(faults("11", true), first);
  EXPECT_NE(faults("12", false), first);
}

TEST(SandboxFaultRates, StallsAndOnlyProductRequestsAreTouched) {
  SandboxProcess sandbox({"--stall-rate", "1"});
  httplib::Client client("127.0.0.1", sandbox.Port());
  // The key list, listing pages and the sandbox's own endpoints never meet a fault.
  for (const char* path : {"/logo.xml", "/__test/echo", "/help.htm"}) {
    auto answer = client.Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
  }
  // A gateway request is held until the client gives up.
  client.set_read_timeout(1, 0);
  const std::string host = "127.0.0.1:" + std::to_string(sandbox.Port());
  EXPECT_FALSE(client.Get(GatewayTarget(host, OfferIds(1)[0]).c_str()));
  const std::vector<testsupport::LoggedRequest> log = sandbox.Requests();
  ASSERT_EQ(log.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(log[i].fault, "") << log[i].target;
  EXPECT_EQ(log[3].fault, "stall");
}

TEST(SandboxFaultRates, RatesOutsideZeroToOneAreRefused) {
  for (const char* option :
       {"--reset-rate", "--stall-rate", "--truncate-rate", "--not-found-rate"}) {
    SCOPED_TRACE(option);
    const std::string command =
        testsupport::SandboxExecutable() + " --port 0 " + option + " 1.5 >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
  }
}

}  // namespace
