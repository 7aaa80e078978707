// A run against a sandbox that misbehaves at known rates: 10% of the gateway answers cut off, 5%
// of gateway and picture requests reset, 2% stalled past the 2 s time-out, 5% of the pictures
// missing. The client tries a request that met a fault up to three times. The run must end
// (finished or stopped), never hang or crash, and the package must hold exactly one line for each
// product whose last gateway answer arrived whole, as the sandbox's request log tells; the totals
// and the log lines must agree with the file. A second and third run go
// through pauses, continues and a stop at seeded random moments.
// QUILLARK_FAULT_RUN_PRODUCTS sets the number of products (default 200; at most 1000, the most rows
// a run takes).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "RecordingObserver.h"
#include "base/CodePage.h"
#include "platform_api/CredentialPool.h"
#include "run/PackageFormat.h"
#include "run/RunController.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace run {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSeed = 20240611;
constexpr PackageFormat kKind = PackageFormat::TaobaoAssistant;
// Far beyond what the run needs (stalls cost 2 s each, shared by five workers), so that only a
// hang reaches it.
constexpr auto kRunLimit = std::chrono::minutes(5);

std::size_t ProductCount() {
  const char* text = std::getenv("QUILLARK_FAULT_RUN_PRODUCTS");
  const long count = text ? std::strtol(text, nullptr, 10) : 0;
  return count > 0 ? static_cast<std::size_t>(count) : 200;
}

// Distinct generated offers: the shops' first, then the category lists' (every one has a title).
std::vector<std::string> ProductIds(std::size_t count) {
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  std::vector<std::string> ids;
  std::set<std::string> seen;
  auto take = [&](const sandbox::Listing& listing) {
    for (std::size_t position : listing.offers) {
      const std::string& id = catalogue.offers[position].offerId;
      const auto& special = catalogue.specialOfferIds;
      if (ids.size() < count && std::find(special.begin(), special.end(), id) == special.end() &&
          seen.insert(id).second) {
        ids.push_back(id);
      }
    }
  };
  for (const sandbox::Shop& shop : catalogue.shops) take(shop.listing);
  for (const sandbox::CategoryList& list : catalogue.lists) take(list.listing);
  return ids;
}

std::string OfferIdOf(const std::string& target) {
  const std::size_t at = target.find("offerId=");
  if (at == std::string::npos) return {};
  const std::size_t end = target.find('&', at);
  return target.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// What the request log says about one run.
struct LoggedRun {
  std::map<std::string, std::string> lastGatewayFault;  // by offer ID
  std::map<std::string, int> gatewayRequests;           // by offer ID
  std::map<std::string, int> faults;                    // "gateway reset", "picture not-found", ...

  std::set<std::string> GoodAnswers() const {
    std::set<std::string> good;
    for (const auto& [id, fault] : lastGatewayFault) {
      if (fault.empty()) good.insert(id);
    }
    return good;
  }
};

LoggedRun ReadLog(const testsupport::SandboxProcess& sandbox) {
  LoggedRun run;
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    const bool gateway = request.target.find("/offer.get/") != std::string::npos;
    if (gateway) {
      const std::string id = OfferIdOf(request.target);
      // A client may send a request again on a fresh connection after a reset: the last one
      // decides.
      run.lastGatewayFault[id] = request.fault;
      ++run.gatewayRequests[id];
    }
    if (!request.fault.empty()) {
      ++run.faults[(gateway ? "gateway " : "picture ") + request.fault];
    }
  }
  return run;
}

class FaultRunTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the waits of a real network.
  FaultRunTest() {
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  void SetUp() override {
    sandbox_ = std::make_unique<testsupport::SandboxProcess>(std::vector<std::string>{
        "--truncate-rate", "0.10", "--reset-rate", "0.05", "--stall-rate", "0.02",
        "--not-found-rate", "0.05", "--seed", std::to_string(kSeed)});
    host_ = "127.0.0.1:" + std::to_string(sandbox_->Port());
    pool_ = platform_api::LoadCredentialPool(client_, sandbox_->BaseUrl());
    ASSERT_EQ(pool_.size(), 3u);
    client_.SetTimeoutSeconds(2);
    ids_ = ProductIds(ProductCount());
    ASSERT_EQ(ids_.size(), ProductCount());
  }

  void Fill(items::ItemList& list) const {
    for (const std::string& id : ids_) {
      const sandbox::Offer* offer = sandbox::TheCatalogue().FindOffer(id);
      list.Append({base::Utf8ToGbk(offer->listTitle), "1.00",
                   "http://detail.localhost/offer/" + id + ".html", id});
    }
  }

  // Starts a run and, at each of the given numbers of finished products, pauses (checking that
  // the run holds still), continues, or stops. Returns once the run is idle.
  struct Action {
    int itemsDone;
    enum { kPause, kStop } what;
  };
  // Returns the controller's totals once the run is idle.
  RunTotals RunWith(const std::string& package, std::vector<Action> actions) {
    sandbox_->ClearRequests();
    observer_.Clear();
    items::ItemList list;
    Fill(list);
    RunController controller(client_, pool_, settings_, host_, &observer_, base::InlineExecutor());
    EXPECT_TRUE(controller.StartRun(list, package).Started());
    for (const Action& action : actions) {
      EXPECT_TRUE(testsupport::WaitUntil(
          [&] {
            return controller.Progress().itemsDone >= action.itemsDone ||
                   controller.State() == ButtonState::Idle;
          },
          kRunLimit));
      if (controller.State() != ButtonState::Running) break;
      if (action.what == Action::kStop) {
        controller.StopRun();
        break;
      }
      controller.PauseOrContinue();
      EXPECT_EQ(controller.State(), ButtonState::Paused);
      // Each worker finishes at most the request it is in (a stall ends at the 2 s time-out),
      // then holds still at its next check point, or has left its loop.
      EXPECT_TRUE(testsupport::WaitUntil(
          [&] {
            const RunProgress progress = controller.Progress();
            return progress.workersPaused + progress.workersEnded == kWorkerCount;
          },
          kRunLimit))
          << "the workers did not hold still";
      EXPECT_EQ(client_.InFlight(), 0u) << "requests in flight while paused";
      controller.PauseOrContinue();
      EXPECT_EQ(controller.State(), ButtonState::Running);
    }
    EXPECT_TRUE(controller.WaitUntilIdleFor(kRunLimit)) << "the run did not end";
    EXPECT_EQ(controller.State(), ButtonState::Idle);
    return controller.LastTotals();
  }

  int CountMessages(const std::string& utf8Tail) const {
    const std::string tail = base::Utf8ToGbk(utf8Tail);
    int count = 0;
    for (const std::string& m : observer_.Messages()) count += m.ends_with(tail) ? 1 : 0;
    return count;
  }

  // A finished run: one line per good gateway answer, and totals and log lines to match.
  void CheckFinished(const std::string& package) {
    const std::vector<RunCompletion> completions = observer_.Completions();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions[0].packageWritten);
    const LoggedRun log = ReadLog(*sandbox_);
    for (const std::string& id : ids_) {
      EXPECT_GE(log.gatewayRequests.count(id), 1u) << "no gateway request for " << id;
    }
    EXPECT_EQ(log.lastGatewayFault.size(), ids_.size());

    const std::string bytes = testsupport::ReadBytes(package);
    const std::string header = PackageHeaderBytes(kKind);
    ASSERT_GE(bytes.size(), header.size());
    std::multiset<std::string> lineIds;
    for (const std::string& line : SplitLines(bytes.substr(header.size()))) {
      std::vector<std::string> found;
      for (const std::string& id : ids_) {
        if (line.find("," + id + ",") != std::string::npos) found.push_back(id);
      }
      ASSERT_EQ(found.size(), 1u) << "a line without exactly one product ID: "
                                  << base::GbkToUtf8(line.substr(0, 200));
      lineIds.insert(found[0]);
    }
    const std::set<std::string> good = log.GoodAnswers();
    EXPECT_EQ(lineIds, std::multiset<std::string>(good.begin(), good.end()));

    const RunTotals& totals = completions[0].totals;
    EXPECT_EQ(totals.total, static_cast<int>(ids_.size()));
    EXPECT_EQ(totals.successCount, static_cast<int>(lineIds.size()));
    EXPECT_EQ(totals.failureCount, static_cast<int>(ids_.size() - lineIds.size()));
    // A product either went through to its end or its answer never came (every try met a fault),
    // which is logged in place of the rest and left for a continued run.
    const int unfetched = CountMessages(" 次），继续下载时重新获取\r\n");
    EXPECT_EQ(totals.unfetched, unfetched);
    EXPECT_EQ(CountMessages(" 个宝贝 下载完成！\r\n") + unfetched, static_cast<int>(ids_.size()));
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::SandboxProcess> sandbox_;
  net::Client client_;
  std::string host_;
  platform_api::CredentialPool pool_;
  // Description pictures too, so that more picture requests meet faults; a missing one is
  // fetched once more and then left out.
  FixedRunSettings settings_{kKind, true, false, 3};
  runtest::RecordingObserver observer_;
  std::vector<std::string> ids_;
};

TEST_F(FaultRunTest, FinishesWithOneLinePerGoodAnswer) {
  RunWith(dir_.File("first.csv"), {});
  CheckFinished(dir_.File("first.csv"));
  // The run met every kind of fault.
  const LoggedRun log = ReadLog(*sandbox_);
  EXPECT_GT(log.faults.count("gateway truncate"), 0u);
  EXPECT_GT(log.faults.count("gateway reset"), 0u);
  EXPECT_GT(log.faults.count("picture reset"), 0u);
  EXPECT_GT(log.faults.count("picture not-found"), 0u);
  EXPECT_GT(log.faults.count("gateway stall") + log.faults.count("picture stall"), 0u);
  EXPECT_LT(log.GoodAnswers().size(), ids_.size());
  std::string summary;
  for (const auto& [kind, count] : log.faults) summary += " " + kind + ": " + std::to_string(count);
  RecordProperty("faults", summary);
  RecordProperty("good_answers", static_cast<int>(log.GoodAnswers().size()));
  std::printf("%zu products, %zu good answers;%s\n", ids_.size(), log.GoodAnswers().size(),
              summary.c_str());
}

TEST_F(FaultRunTest, PausesContinuesAndStopsAtRandomMoments) {
  std::mt19937 random(kSeed);
  const int n = static_cast<int>(ids_.size());
  auto moment = [&](int from, int to) {
    return std::uniform_int_distribution<int>(from, to)(random);
  };

  // Two pauses, then on to the end: the package is as complete as without them.
  const int firstPause = moment(n / 10, n / 3);
  RunWith(dir_.File("paused.csv"),
          {{firstPause, Action::kPause}, {moment(firstPause + 1, 2 * n / 3), Action::kPause}});
  CheckFinished(dir_.File("paused.csv"));

  // A pause, then a stop: the run ends at once with no package and no completion window.
  const int pause = moment(n / 10, n / 3);
  const int stop = moment(pause + 1, 2 * n / 3);
  const RunTotals totals =
      RunWith(dir_.File("stopped.csv"), {{pause, Action::kPause}, {stop, Action::kStop}});
  EXPECT_FALSE(std::filesystem::exists(dir_.File("stopped.csv")));
  EXPECT_TRUE(observer_.Completions().empty());
  const LoggedRun log = ReadLog(*sandbox_);
  const int done =
      CountMessages(" 个宝贝 下载完成！\r\n") + CountMessages(" 次），继续下载时重新获取\r\n");
  EXPECT_GE(done, stop);
  EXPECT_LT(done, n);
  // Lines were added only for good answers; failures are not counted for a stopped run.
  EXPECT_EQ(totals.total, n);
  EXPECT_LE(totals.successCount, static_cast<int>(log.GoodAnswers().size()));
  EXPECT_LE(totals.successCount, done);
  EXPECT_EQ(totals.failureCount, 0);
  EXPECT_EQ(client_.InFlight(), 0u);
}

}  // namespace
}  // namespace run
