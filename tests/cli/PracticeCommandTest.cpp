// `quillark-cli --practice`: the practice market for the length of a command, collect and run
// against it with nothing configured, the practice notice first in the log, nothing saved, no
// sandbox left afterwards and none of the user's keys sent to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "CliChild.h"
#include "base/CodePage.h"
#include "desktop/PracticeMarket.h"
#include "items/ItemList.h"
#include "items/ListFile.h"
#include "net/Client.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"
#include "support/TestSystem.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;

const std::string kDate = "^[0-9]+年[0-9]+月[0-9]+日([0-9]+时([0-9]+分([0-9]+秒)?)?)?";
const std::string kNotice =
    "离线练习：数据来自本机的练习市场，数据包只含样例数据，不能导入真实店铺。";

class PracticeCommandTest : public ::testing::Test {
 protected:
  struct Outcome {
    int code = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;
  };
  Outcome Cli(std::vector<std::string> args) {
    // An options file that does not exist: the built-in defaults, and no keys.
    args.insert(args.begin(), {"--options", Options(), "--practice"});
    const std::string name = "cmd" + std::to_string(++commands_);
    clitest::CliChild child(args, dir_.File(name + ".out"), dir_.File(name + ".err"));
    Outcome outcome;
    outcome.code = child.Wait(std::chrono::seconds(300));
    const std::string out = child.Out();
    for (std::size_t start = 0; start < out.size();) {
      const std::size_t end = out.find('\n', start);
      outcome.lines.push_back(out.substr(start, end - start));
      start = end == std::string::npos ? out.size() : end + 1;
    }
    outcome.err = child.Err();
    return outcome;
  }
  // The port of the practice market from the command's stderr line; 0 when it is not there.
  static int PortOf(const std::string& err) {
    std::smatch match;
    const std::regex line("^离线练习：练习市场在 http://127\\.0\\.0\\.1:([0-9]+) 上运行");
    return std::regex_search(err, match, line) ? std::stoi(match[1]) : 0;
  }
  static std::size_t RowsOf(const std::string& listFile) {
    items::ItemList list;
    EXPECT_TRUE(items::ImportList(list, listFile).ok());
    return list.Count();
  }
  static void ExpectMarketGone(int port) {
    net::Client client;
    net::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/logo.xml";
    EXPECT_EQ(client.FetchAndWait(request).error, net::FetchError::kRefused) << port;
  }
  std::string Options() const { return dir_.File("config/options.ini"); }

  TempDir dir_;
  int commands_ = 0;
};

TEST_F(PracticeCommandTest, CollectThenRunWriteAPackageWhoseLogStartsWithTheNotice) {
  const std::string list = dir_.File("items.txt");
  const Outcome collected =
      Cli({"collect", "--mode", "shop", "--address", "http://shop3.localhost/", "--list", list});
  ASSERT_EQ(collected.code, 0) << collected.err;
  const int collectPort = PortOf(collected.err);
  EXPECT_GT(collectPort, 0) << collected.err;
  EXPECT_EQ(std::count(collected.err.begin(), collected.err.end(), '\n'), 1) << collected.err;
  ASSERT_FALSE(collected.lines.empty());
  EXPECT_TRUE(std::regex_search(collected.lines[0], std::regex(kDate + kNotice + "$")))
      << collected.lines[0];
  EXPECT_EQ(RowsOf(list),
            sandbox::TheCatalogue().FindShop("shop3.localhost")->listing.offers.size());
  ExpectMarketGone(collectPort);

  const std::string package = dir_.File("out/practice.csv");
  const Outcome ran = Cli({"run", "--list", list, "--package", package});
  ASSERT_EQ(ran.code, 0) << ran.err;
  const int runPort = PortOf(ran.err);
  EXPECT_GT(runPort, 0) << ran.err;
  ASSERT_GE(ran.lines.size(), 3u);
  EXPECT_TRUE(std::regex_search(ran.lines[0], std::regex(kDate + kNotice + "$"))) << ran.lines[0];
  EXPECT_TRUE(std::regex_search(ran.lines[1],
                                std::regex(kDate + "  去除空ID宝贝【实际宝贝数量为33  个宝贝】$")))
      << ran.lines[1];
  EXPECT_TRUE(std::regex_search(ran.lines.back(), std::regex(kDate + " 文件写成功！$")));
  const std::string bytes = ReadBytes(package);
  for (const std::size_t offer :
       sandbox::TheCatalogue().FindShop("shop3.localhost")->listing.offers) {
    EXPECT_NE(bytes.find("," + sandbox::TheCatalogue().offers[offer].offerId + ","),
              std::string::npos);
  }
  ExpectMarketGone(runPort);
  // Nothing was saved: no options file, no key file.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("config")));
}

TEST_F(PracticeCommandTest, TheAddressMayBeLeftOutForTheSampleShop) {
  const std::string list = dir_.File("items.txt");
  const Outcome collected = Cli({"collect", "--mode", "shop", "--list", list});
  ASSERT_EQ(collected.code, 0) << collected.err;
  EXPECT_EQ(RowsOf(list),
            sandbox::TheCatalogue().FindShop("shop1.localhost")->listing.offers.size());

  // Without practice the address is needed.
  clitest::CliChild plain({"--options", Options(), "collect", "--mode", "shop", "--list", list},
                          dir_.File("plain.out"), dir_.File("plain.err"));
  EXPECT_EQ(plain.Wait(), 2);
  EXPECT_NE(plain.Err().find("--address is required"), std::string::npos) << plain.Err();
}

// In practice every request is signed with the practice market's own keys: the user's key from
// keys.ini reaches the practice market in no request, neither from `keys test` (which checks the
// practice keys instead) nor from a run.
TEST_F(PracticeCommandTest, TheUsersKeysAreNeverSentToThePracticeMarket) {
  const std::string userKey = "UserKeyQ";
  testsupport::WriteBytes(dir_.File("secret.txt"), "UserSecretZ9\n");
  clitest::CliChild added({"--options", Options(), "keys", "add", "--app-key", userKey},
                          dir_.File("add.out"), dir_.File("add.err"), dir_.File("secret.txt"));
  ASSERT_EQ(added.Wait(), 0) << added.Err();
  // The practice market, started by the command, logs every request it gets.
  const std::string log = dir_.File("requests.log");
  const std::string sandbox = dir_.File("logging-sandbox");
  testsupport::WriteBytes(sandbox, "#!/bin/sh\nexec '" + testsupport::SandboxExecutable() +
                                       "' --request-log '" + log + "' \"$@\"\n");
  std::filesystem::permissions(sandbox, std::filesystem::perms::owner_all);
  const testsupport::ScopedEnv named(desktop::kSandboxVariable, sandbox.c_str());

  const Outcome tested = Cli({"keys", "test"});
  EXPECT_EQ(tested.code, 0) << tested.err;
  std::vector<std::string> usable;
  for (const sandbox::Credential& key : sandbox::TheCatalogue().credentials) {
    usable.push_back(key.appKey + ": 密钥可用");
  }
  EXPECT_EQ(tested.lines, usable);
  EXPECT_NE(tested.err.find("离线练习：检测的是练习市场自己的密钥"), std::string::npos)
      << tested.err;

  const std::string list = dir_.File("items.txt");
  testsupport::WriteBytes(list, clitest::ListText({sandbox::TheCatalogue().offers[0].offerId}));
  const Outcome ran = Cli({"run", "--list", list, "--package", dir_.File("out/practice.csv")});
  EXPECT_EQ(ran.code, 0) << ran.err;

  const std::string requests = ReadBytes(log);
  EXPECT_EQ(requests.find(userKey), std::string::npos);
  EXPECT_EQ(requests.find("UserSecretZ9"), std::string::npos);
  // The requests were signed, with the practice market's keys.
  std::size_t signedRequests = 0;
  for (const testsupport::LoggedRequest& request : testsupport::ParseRequestLog(requests)) {
    if (!request.target.starts_with("/openapi/")) continue;
    ++signedRequests;
    bool practiceKey = false;
    for (const sandbox::Credential& key : sandbox::TheCatalogue().credentials) {
      practiceKey = practiceKey || request.target.find(key.appKey) != std::string::npos ||
                    request.body.find(key.appKey) != std::string::npos;
    }
    EXPECT_TRUE(practiceKey) << request.target;
  }
  EXPECT_GT(signedRequests, usable.size());
}

}  // namespace
