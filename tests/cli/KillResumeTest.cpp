// A run of quillark-cli killed with SIGKILL at two seeded moments against the fault sandbox, each
// time continued with --resume, then run to its end. No product whose record was in the journal
// at a kill is fetched again afterwards (neither its gateway request nor its main pictures, as the
// sandbox's request log tells), the package holds one line for each product whose last gateway
// answer arrived whole (each request tried up to three times), and it equals the package of an
// uninterrupted run against a fresh sandbox with the same seed for every product whose answers were
// the same in both.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "CliChild.h"
#include "base/CodePage.h"
#include "run/PackageFormat.h"
#include "run/RunJournal.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/WaitUntil.h"

namespace {

using clitest::ListText;

using clitest::CliChild;

constexpr std::uint32_t kSeed = 20240611;
constexpr std::size_t kProducts = 200;
const std::vector<std::string> kFaults = {"--truncate-rate",  "0.10",
                                          "--reset-rate",     "0.05",
                                          "--stall-rate",     "0.02",
                                          "--not-found-rate", "0.05",
                                          "--seed",           std::to_string(kSeed)};

std::vector<std::string> ProductIds() {
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  std::vector<std::string> ids;
  for (const sandbox::Shop& shop : catalogue.shops) {
    for (std::size_t position : shop.listing.offers) {
      if (ids.size() < kProducts) ids.push_back(catalogue.offers[position].offerId);
    }
  }
  return ids;
}

std::string Between(const std::string& text, const std::string& start, char end) {
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return {};
  const std::size_t from = at + start.size();
  return text.substr(from, text.find(end, from) - from);
}

// The offer a logged request was for: a gateway request names it, a main picture carries it in
// its name ("/img/main/<id>_<n>...").
struct Fetches {
  std::map<std::string, std::vector<std::string>> gatewayFaults;  // by offer, in order
  std::set<std::string> gatewayOffers;
  std::set<std::string> pictureOffers;

  void Add(const std::vector<testsupport::LoggedRequest>& requests) {
    for (const testsupport::LoggedRequest& request : requests) {
      if (request.target.find("/offer.get/") != std::string::npos) {
        const std::string id = Between(request.target, "offerId=", '&');
        gatewayFaults[id].push_back(request.fault);
        gatewayOffers.insert(id);
      } else if (request.target.starts_with("/img/main/")) {
        pictureOffers.insert(Between(request.target, "/img/main/", '_'));
      }
    }
  }
};

// No product of `finished` was asked for (its offer or its main pictures) since the sandbox's
// requests were last cleared.
void ExpectNotFetchedAgain(const std::set<std::string>& finished,
                           const testsupport::SandboxProcess& sandbox) {
  Fetches since;
  since.Add(sandbox.Requests());
  for (const std::string& id : finished) {
    EXPECT_EQ(since.gatewayOffers.count(id), 0u) << "fetched again: " << id;
    EXPECT_EQ(since.pictureOffers.count(id), 0u) << "pictures fetched again: " << id;
  }
}

// Package lines by offer ID (Taobao Assistant: ",<id>," after the picture column), with the
// main-picture names, which carry the time, and the sandbox's port left out.
std::map<std::string, std::string> LinesById(const std::string& path,
                                             const std::vector<std::string>& ids) {
  const std::string bytes = testsupport::ReadBytes(path);
  std::map<std::string, std::string> lines;
  std::size_t start = run::PackageHeaderBytes(run::PackageFormat::TaobaoAssistant).size();
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    std::string line = bytes.substr(start, end - start);
    static const std::regex name("[0-9a-f]{32}(?=:1:[0-9]+:\\|;)");
    static const std::regex sandbox("127\\.0\\.0\\.1:[0-9]+");
    line = std::regex_replace(std::regex_replace(line, name, "N"), sandbox, "SANDBOX");
    for (const std::string& id : ids) {
      if (line.find("," + id + ",") != std::string::npos) {
        EXPECT_EQ(lines.count(id), 0u) << "two lines for " << id;
        lines[id] = line;
      }
    }
    start = end + 2;
  }
  return lines;
}

std::set<std::string> Recorded(const std::string& journal) {
  std::set<std::string> ids;
  for (const run::JournalRecord& record : run::ReadJournal(journal).records) {
    ids.insert(record.offerId);
  }
  return ids;
}

class KillResumeTest : public ::testing::Test {
 protected:
  void WriteOptions(const testsupport::SandboxProcess& sandbox, const std::string& path) const {
    testsupport::WriteBytes(
        path, "[ADDRESS]\r\nconfig_server=" + sandbox.BaseUrl() + "\r\nopen_api_host=127.0.0.1:" +
                  std::to_string(sandbox.Port()) + "\r\n[NET]\r\ntimeout_seconds=2\r\n");
  }
  std::vector<std::string> RunArgs(const std::string& options, const std::string& package,
                                   bool resume) const {
    std::vector<std::string> args = {"--options", options, "run", "--list", dir_.File("items.txt"),
                                     "--package", package};
    if (resume) args.push_back("--resume");
    return args;
  }

  testsupport::TempDir dir_;
};

TEST_F(KillResumeTest, KilledTwiceThenResumedFetchesNothingTwiceAndWritesTheWholePackage) {
  const std::vector<std::string> ids = ProductIds();
  ASSERT_EQ(ids.size(), kProducts);
  testsupport::WriteBytes(dir_.File("items.txt"), ListText(ids));
  std::mt19937 random(kSeed);
  const int n = static_cast<int>(kProducts);
  const int firstKill = std::uniform_int_distribution<int>(n / 5, n / 3)(random);
  const int secondKill = std::uniform_int_distribution<int>(n / 2, 2 * n / 3)(random);

  testsupport::SandboxProcess faulty(kFaults);
  const std::string options = dir_.File("options.ini");
  WriteOptions(faulty, options);
  const std::string package = dir_.File("out/pkg.csv");
  const std::string journal = run::JournalPathOf(package);

  Fetches all;
  std::set<std::string> finishedAtKill;
  for (const int killAt : {firstKill, secondKill}) {
    SCOPED_TRACE(killAt);
    CliChild cli(RunArgs(options, package, killAt != firstKill), dir_.File("out.txt"),
                 dir_.File("err.txt"));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Recorded(journal).size() >= static_cast<std::size_t>(killAt); },
        std::chrono::minutes(3)))
        << cli.Err();
    cli.Signal(SIGKILL);
    EXPECT_EQ(cli.Wait(), 128 + SIGKILL);
    // Nothing recorded at the last kill was asked for again.
    ExpectNotFetchedAgain(finishedAtKill, faulty);
    all.Add(faulty.Requests());
    faulty.ClearRequests();
    finishedAtKill = Recorded(journal);
    EXPECT_GE(finishedAtKill.size(), static_cast<std::size_t>(killAt));
    EXPECT_FALSE(std::filesystem::exists(package));
  }

  CliChild last(RunArgs(options, package, true), dir_.File("out.txt"), dir_.File("err.txt"));
  const int code = last.Wait();
  ExpectNotFetchedAgain(finishedAtKill, faulty);
  all.Add(faulty.Requests());

  // One line per product whose last gateway answer arrived whole; exit 4 and the count when some
  // failed.
  const std::map<std::string, std::string> resumed = LinesById(package, ids);
  std::set<std::string> good;
  for (const std::string& id : ids) {
    ASSERT_EQ(all.gatewayFaults.count(id), 1u) << "never fetched: " << id;
    if (all.gatewayFaults[id].back().empty()) good.insert(id);
  }
  std::set<std::string> written;
  for (const auto& [id, line] : resumed) written.insert(id);
  EXPECT_EQ(written, good);
  const std::size_t failed = kProducts - written.size();
  // Every failure here is a product whose answer never came whole after its tries: the journal
  // stays for them, and stderr says how to fetch them.
  if (failed == 0) {
    EXPECT_EQ(code, 0) << last.Err();
    EXPECT_FALSE(std::filesystem::exists(journal));
  } else {
    EXPECT_EQ(code, 4);
    EXPECT_EQ(last.Err(),
              "数据包已写入，但有 " + std::to_string(failed) + " 个宝贝下载失败（共 " +
                  std::to_string(kProducts) + " 个）。\n" + std::to_string(failed) +
                  " 个宝贝因网络问题没有取到；用同样的参数加 --resume 再运行一次即可补上。\n");
    EXPECT_TRUE(std::filesystem::exists(journal));
  }

  // The same list, uninterrupted, against a fresh sandbox with the same seed.
  testsupport::SandboxProcess fresh(kFaults);
  WriteOptions(fresh, dir_.File("fresh.ini"));
  CliChild whole(RunArgs(dir_.File("fresh.ini"), dir_.File("whole/pkg.csv"), false),
                 dir_.File("out.txt"), dir_.File("err.txt"));
  const int wholeCode = whole.Wait();
  EXPECT_TRUE(wholeCode == 0 || wholeCode == 4) << wholeCode;
  Fetches uninterrupted;
  uninterrupted.Add(fresh.Requests());
  const std::map<std::string, std::string> reference = LinesById(dir_.File("whole/pkg.csv"), ids);
  std::size_t compared = 0;
  for (const std::string& id : ids) {
    if (all.gatewayFaults[id] != uninterrupted.gatewayFaults[id]) continue;
    ++compared;
    EXPECT_EQ(resumed.count(id), reference.count(id)) << id;
    if (resumed.count(id) && reference.count(id)) {
      EXPECT_EQ(resumed.at(id), reference.at(id)) << id;
    }
  }
  // The kills cut off a few products in flight; the rest met the same answers in both runs.
  EXPECT_GT(compared, kProducts * 3 / 4);
  RecordProperty("compared", static_cast<int>(compared));
  RecordProperty("written", static_cast<int>(written.size()));
}

}  // namespace

#endif  // _WIN32
