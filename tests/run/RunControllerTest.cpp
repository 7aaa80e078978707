// Run control over an in-process gateway: start checks, credentials in turn, retries, pause and
// stop, and the finishing steps.

#include "run/RunController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "FakeGateway.h"
#include "RecordingObserver.h"
#include "base/CodePage.h"
#include "run/PackageFormat.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace run {
namespace {

using base::Gbk;
using runtest::FakeGateway;

// Builds a pool of `size` key/secret pairs numbered from 1, so Pool(3) gives key0001/secret0001
// through key0003/secret0003, which the key-order tests compare against. Pool(0) is empty and is
// what the refused-start test uses.
platform_api::CredentialPool Pool(int size) {
  platform_api::CredentialPool pool;
  for (int i = 1; i <= size; ++i) {
    pool.push_back({"key000" + std::to_string(i), "secret000" + std::to_string(i)});
  }
  return pool;
}

// Appends one row per ID, with title "title <id>", price "1.00" and a URL ending in the ID. An
// empty ID still adds a row, which is how the tests build rows the run must drop.
void Fill(items::ItemList& list, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) list.Append({"title " + id, "1.00", "http://x/" + id, id});
}

// Gives consecutive decimal IDs from `first`, so Ids(3, 500) is {"500", "501", "502"}.
std::vector<std::string> Ids(int count, int first = 1) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(std::to_string(first + i));
  return ids;
}

// Counts whole-line matches only; a line that merely contains `line` is not counted.
int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class RunControllerTest : public ::testing::Test {
 protected:
  // Must run before any use of controller_. Offer fetches go to the in-process gateway, and
  // picture fetches return an empty FetchResult, so no test touches the network through client_.
  void Make(int poolSize, PackageFormat format = PackageFormat::TaobaoAssistant) {
    pool_ = Pool(poolSize);
    settings_ = std::make_unique<FixedRunSettings>(format);
    RunFetchers fetchers;
    fetchers.offer = [this](const std::string& url, std::stop_token stop) {
      return gateway_.Fetch(url, stop);
    };
    // Every picture fetch returns a default FetchResult without using `stop`.
    fetchers.picture = [](const std::string&, std::stop_token) { return net::FetchResult(); };
    // The inline executor runs the controller's posted work on the calling thread, so observer
    // calls arrive without a separate UI thread.
    controller_ = std::make_unique<RunController>(client_, pool_, *settings_, "gateway.test:1",
                                                  &observer_, base::InlineExecutor(), fetchers);
  }
  // The package file is pkg.csv in the fixture's temporary folder, so each test starts with no
  // package there.
  std::string PackagePath() const { return dir_.File("pkg.csv"); }
  // Starts the list and returns once every worker waits in a request after the first `answered`.
  void StartAndHoldAfter(int answered) {
    // Held() counts workers blocked inside a request. Waiting until all kWorkerCount are held
    // means the run is at a known point before the test pauses or stops it.
    gateway_.HoldAfter(answered);
    ASSERT_TRUE(controller_->StartRun(list_, PackagePath()).Started());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gateway_.Held() == kWorkerCount; }));
  }
  // Runs the list to its end.
  void RunAll() {
    ASSERT_TRUE(controller_->StartRun(list_, PackagePath()).Started());
    controller_->WaitUntilIdle();
  }
  // The package lines in the file (Taobao Assistant), header left out.
  std::vector<std::string> PackageLines() const {
    // Checks the file starts with the Taobao Assistant header, then splits the rest on CRLF. Each
    // package line is expected to end with CRLF, including the last.
    const std::string bytes = testsupport::ReadBytes(PackagePath());
    const std::string header = PackageHeaderBytes(PackageFormat::TaobaoAssistant);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    std::vector<std::string> lines;
    std::size_t start = header.size();
    while (start < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", start);
      lines.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // Per worker thread, the app keys each of its products was fetched with, in order.
  std::map<std::thread::id, std::vector<std::vector<std::string>>> KeysPerProduct() const {
    // Assumes the gateway records requests in the order they were made. Consecutive requests from
    // one thread for the same offer form one product. For example, offer 2 with key0002 and then
    // key0003 on thread T becomes the entry {key0002, key0003}.
    std::map<std::thread::id, std::vector<std::vector<std::string>>> result;
    std::map<std::thread::id, std::string> lastOffer;
    for (const auto& request : gateway_.Requests()) {
      auto& products = result[request.thread];
      // operator[] yields an empty string for a thread's first request, so the products.empty()
      // test is what opens its first product.
      if (products.empty() || lastOffer[request.thread] != request.offerId) products.emplace_back();
      products.back().push_back(request.appKey);
      lastOffer[request.thread] = request.offerId;
    }
    return result;
  }

  testsupport::TempDir dir_;
  FakeGateway gateway_;
  runtest::RecordingObserver observer_;
  platform_api::CredentialPool pool_;
  std::unique_ptr<FixedRunSettings> settings_;
  items::ItemList list_;
  net::Client client_;  // unused by the fake fetchers
  // Declared last so it is destroyed first, while the gateway, observer, pool, settings, list and
  // client it was given are still alive.
  std::unique_ptr<RunController> controller_;
};

TEST_F(RunControllerTest, StartChecks) {
  Make(1);
  // An empty list does nothing at all.
  StartResult result = controller_->StartRun(list_, PackagePath());
  // An empty list is refused with no message at all, before the save path is looked at.
  EXPECT_EQ(result.status, StartStatus::NothingToDo);
  EXPECT_EQ(result.message, "");

  Fill(list_, {"1"});
  result = controller_->StartRun(list_, "");
  EXPECT_EQ(result.status, StartStatus::EmptySavePath);
  EXPECT_EQ(result.message, Gbk("请检查保存的文件名是否正确！"));
  EXPECT_EQ(result.title, Gbk("提示"));

  // 1001 rows are refused even when some of them have no ID; the list stays as it was.
  list_.Clear();
  // 998 real IDs plus 3 empty ones make 1001 rows. The limit is checked on rows before empty IDs
  // are removed, so the refusal also leaves all 1001 rows in place.
  Fill(list_, Ids(998));
  Fill(list_, {"", "", ""});
  result = controller_->StartRun(list_, PackagePath());
  EXPECT_EQ(result.status, StartStatus::TooManyRows);
  EXPECT_EQ(result.message, Gbk("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"));
  EXPECT_EQ(result.title, Gbk("提示"));
  EXPECT_EQ(list_.Count(), 1001u);

  // Refused starts must leave no trace: no state change, no log line and no package file.
  controller_->WaitUntilIdle();
  EXPECT_EQ(controller_->State(), ButtonState::Idle);
  EXPECT_TRUE(observer_.Lines().empty());
  EXPECT_TRUE(observer_.States().empty());
  EXPECT_FALSE(std::filesystem::exists(PackagePath()));
}

TEST_F(RunControllerTest, EmptyPoolIsRefused) {
  Make(0);
  Fill(list_, {"1"});
  const StartResult result = controller_->StartRun(list_, PackagePath());
  // An empty credential pool is refused even though the list and path are valid.
  EXPECT_EQ(result.status, StartStatus::NoCredentials);
  EXPECT_EQ(result.message, Gbk("预定信息 加载失败，请重新启动--"));
}

TEST_F(RunControllerTest, ThousandRowsRun) {
  // 1000 rows is still accepted. With no refusals each product takes exactly one request, so there
  // are 1000 requests and 1000 package lines.
  Make(3);
  Fill(list_, Ids(1000));
  RunAll();
  const auto completions = observer_.Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].totals.total, 1000);
  EXPECT_EQ(completions[0].totals.successCount, 1000);
  EXPECT_EQ(PackageLines().size(), 1000u);
  EXPECT_EQ(gateway_.Requests().size(), 1000u);
}

TEST_F(RunControllerTest, RowsWithoutIdAreRemovedAndLogged) {
  Make(1);
  // Two of the four rows have no ID. They are removed before the run, so the list ends with 2
  // rows, the first log line reports 2, and the count is sent once as 2.
  Fill(list_, {"11", "", "", "12"});
  RunAll();
  EXPECT_EQ(list_.Count(), 2u);
  const auto messages = observer_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), Gbk("  去除空ID宝贝【实际宝贝数量为2  个宝贝】\r\n"));
  EXPECT_EQ(observer_.Counts(), std::vector<int>{2});
  EXPECT_EQ(PackageLines().size(), 2u);
}

TEST_F(RunControllerTest, AFirstLogLineComesBeforeEverythingElseOfEveryRun) {
  Make(1);
  const std::string notice =
      Gbk("离线练习：数据来自本机的练习市场，数据包只含样例数据，不能导入真实店铺。");
  // The line is kept across runs; the loop below checks it is logged once at the head of each run.
  controller_->SetFirstLogLine(notice);
  // A start that is refused logs nothing, the line included.
  Fill(list_, {"11", "", "12"});
  // The save path is empty, so this start is refused and must log nothing, not even the first
  // line.
  EXPECT_EQ(controller_->StartRun(list_, "").status, StartStatus::EmptySavePath);
  EXPECT_TRUE(observer_.Lines().empty());
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // Clearing between runs means each pass sees only its own lines.
    observer_.Clear();
    RunAll();
    const auto messages = observer_.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], notice + "\r\n");
    EXPECT_EQ(messages[1], Gbk("  去除空ID宝贝【实际宝贝数量为2  个宝贝】\r\n"));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), notice + "\r\n"), 1);
    EXPECT_EQ(messages.back(), Gbk(" 文件写成功！\r\n"));
  }
}

TEST_F(RunControllerTest, AllEmptyIdsWriteOnlyTheHeader) {
  Make(1);
  // With every ID empty the run still goes through finishing. It writes a file holding only the
  // header, reports a completion of 0 items with packageWritten set, and passes through Running,
  // Finishing, Idle.
  Fill(list_, {"", ""});
  RunAll();
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_EQ(testsupport::ReadBytes(PackagePath()),
            PackageHeaderBytes(PackageFormat::TaobaoAssistant));
  const auto completions = observer_.Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].totals.total, 0);
  EXPECT_EQ(completions[0].totals.successCount, 0);
  EXPECT_EQ(completions[0].totals.failureCount, 0);
  EXPECT_TRUE(completions[0].packageWritten);

  const auto messages = observer_.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], Gbk("  去除空ID宝贝【实际宝贝数量为0  个宝贝】\r\n"));
  // The last worker handled no item.
  EXPECT_TRUE(
      messages[1].ends_with(Gbk(" 第：0/0 个宝贝 下载完成！成功： 0 失败：0 正在写文件...\r\n")));
  EXPECT_EQ(messages[2], Gbk(" 文件写成功！\r\n"));
  EXPECT_EQ(
      observer_.States(),
      (std::vector<ButtonState>{ButtonState::Running, ButtonState::Finishing, ButtonState::Idle}));
  EXPECT_EQ(controller_->LastTotals().total, 0);
}

TEST_F(RunControllerTest, OneCredentialRetriesOnceWithTheSameKey) {
  // With a single key the one retry uses that same key, so each offer sees exactly two requests.
  Make(1);
  // Offer 21 fails once and then succeeds, so it logs one retry line and no give-up line. Offer 22
  // fails both times and logs both kinds, so the run ends with 1 success and 1 failure.
  gateway_.RefuseOffer("21", 1);  // refused once, then answered
  gateway_.RefuseOffer("22");     // always refused
  Fill(list_, {"21", "22"});
  RunAll();

  std::map<std::string, std::vector<std::string>> keysPerOffer;
  for (const auto& request : gateway_.Requests()) {
    keysPerOffer[request.offerId].push_back(request.appKey);
  }
  EXPECT_EQ(keysPerOffer["21"], (std::vector<std::string>{"key0001", "key0001"}));
  EXPECT_EQ(keysPerOffer["22"], (std::vector<std::string>{"key0001", "key0001"}));

  const auto messages = observer_.Messages();
  auto linesFor = [&](const std::string& tail) {
    int count = 0;
    for (const std::string& m : messages) count += m.ends_with(tail) ? 1 : 0;
    return count;
  };
  EXPECT_EQ(linesFor(Gbk("  第1个宝贝下载失败！正在重试！\r\n")), 1);
  EXPECT_EQ(linesFor(Gbk("  第2个宝贝下载失败！正在重试！\r\n")), 1);
  EXPECT_EQ(linesFor(Gbk(
                "  第1个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n")),
            0);
  EXPECT_EQ(linesFor(Gbk(
                "  第2个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n")),
            1);
  EXPECT_EQ(PackageLines().size(), 1u);
  const auto completions = observer_.Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].totals.successCount, 1);
  EXPECT_EQ(completions[0].totals.failureCount, 1);
}

TEST_F(RunControllerTest, ThreeCredentialsAreTakenInTurn) {
  // Without refusals, each worker's consecutive products use key 1, 2, 3, 1, … on their own,
  // judged per thread by KeysPerProduct.
  Make(3);
  Fill(list_, Ids(40));
  RunAll();
  const std::vector<std::string> cycle = {"key0001", "key0002", "key0003"};
  for (const auto& [thread, products] : KeysPerProduct()) {
    for (std::size_t i = 0; i < products.size(); ++i) {
      EXPECT_EQ(products[i], std::vector<std::string>{cycle[i % 3]});
    }
  }
}

TEST_F(RunControllerTest, RetriesMoveTheCursorOn) {
  Make(3);
  // Every request with key0002 fails. The cursor moves on with each fetch, not with each product,
  // so the retry uses key0003 and the next product starts with key0001.
  gateway_.RefuseKey("key0002");
  Fill(list_, Ids(40));
  RunAll();
  // Every worker: first product with key 1, the next one refused with key 2 and fetched again
  // with key 3, then key 1 again, and so on.
  for (const auto& [thread, products] : KeysPerProduct()) {
    for (std::size_t i = 0; i < products.size(); ++i) {
      if (i % 2 == 0) {
        EXPECT_EQ(products[i], std::vector<std::string>{"key0001"});
      } else {
        EXPECT_EQ(products[i], (std::vector<std::string>{"key0002", "key0003"}));
      }
    }
  }
  EXPECT_EQ(PackageLines().size(), 40u);
}

TEST_F(RunControllerTest, GivingUpSetsTheCursorBack) {
  Make(3);
  // Every offer always fails. With 3 keys each product is fetched N + 1 = 4 times (keys 1, 2, 3
  // and 1 again). That gives 12 × 3 = 36 retry lines and 12 give-up lines, and no package lines.
  for (const std::string& id : Ids(12)) gateway_.RefuseOffer(id);
  Fill(list_, Ids(12));
  RunAll();
  // N + 1 fetches per product, and the worker's next product starts again with key 1.
  bool someWorkerHadTwo = false;
  for (const auto& [thread, products] : KeysPerProduct()) {
    // Needs at least one worker with two products, or the claim that the cursor goes back to key 1
    // would go untested.
    someWorkerHadTwo = someWorkerHadTwo || products.size() >= 2;
    for (const auto& keys : products) {
      EXPECT_EQ(keys, (std::vector<std::string>{"key0001", "key0002", "key0003", "key0001"}));
    }
  }
  EXPECT_TRUE(someWorkerHadTwo);
  const auto messages = observer_.Messages();
  int retries = 0, failures = 0;
  for (const std::string& m : messages) {
    retries += m.find(Gbk("个宝贝下载失败！正在重试！")) != std::string::npos;
    failures += m.find(Gbk("个宝贝下载失败！####")) != std::string::npos;
  }
  EXPECT_EQ(retries, 36);
  EXPECT_EQ(failures, 12);
  EXPECT_TRUE(PackageLines().empty());
}

TEST_F(RunControllerTest, EmptyOrCutAnswersCountAsFailuresWithoutRetry) {
  Make(3);
  // An empty answer, and a cut answer (the first 90 bytes of a full one), each count as a failure.
  // They take one request each with no retry and no failure line, so the totals are 3 requests, 1
  // success and 2 failures.
  gateway_.AnswerWith("31", "");
  gateway_.AnswerWith("32", FakeGateway::Answer("<subject>Cut</subject>").substr(0, 90));
  Fill(list_, {"31", "32", "33"});
  RunAll();
  EXPECT_EQ(gateway_.Requests().size(), 3u);
  for (const std::string& m : observer_.Messages()) {
    EXPECT_EQ(m.find(Gbk("下载失败")), std::string::npos) << base::GbkToUtf8(m);
  }
  EXPECT_EQ(PackageLines().size(), 1u);
  const auto completions = observer_.Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].totals.successCount, 1);
  EXPECT_EQ(completions[0].totals.failureCount, 2);
}

TEST_F(RunControllerTest, WorkerLinesFollowTheProductSteps) {
  Make(1);
  Fill(list_, {"41"});
  RunAll();
  std::vector<std::string> worker;
  for (const std::string& m : observer_.Messages()) {
    // Keeps the per-product lines but drops the empty-ID removal line, which contains the same
    // words.
    if (m.find(Gbk("个宝贝")) != std::string::npos && m.find(Gbk("去除空ID")) == std::string::npos)
      worker.push_back(m);
  }
  ASSERT_GE(worker.size(), 9u);
  // Whichever worker took the item, its lines name it and come in this order.
  const std::string w = worker[0].substr(Gbk("线程：").size(), 1);
  EXPECT_EQ(worker[0], Gbk("线程：") + w + Gbk("  开始下载 第：1/1 个宝贝:title 41\r\n"));
  EXPECT_EQ(worker[1], Gbk("线程：") + w + Gbk("  开始获取 第：1/1 个宝贝   基本信息！\r\n"));
  EXPECT_EQ(worker[2], Gbk("线程：") + w + Gbk("  获取成功 第：1/1 个宝贝   基本信息！\r\n"));
  EXPECT_EQ(worker[3], Gbk("线程：") + w + Gbk("  开始获取 第：1/1  个宝贝   描述信息！\r\n"));
  EXPECT_EQ(worker[4], Gbk("线程：") + w + Gbk("  成功获取 第：1/1  个宝贝   描述信息！\r\n"));
  // The two main-picture lines carry no worker prefix, unlike the lines around them.
  EXPECT_EQ(worker[5], Gbk("  开始下载 第：1/1  个宝贝   宝贝主图数据！\r\n"));
  EXPECT_EQ(worker[6], Gbk("  下载完毕 第：1/1  个宝贝   宝贝主图数据！\r\n"));
  EXPECT_EQ(worker[7], Gbk(" 线程：") + w + Gbk(" 第：1/1 个宝贝 下载完成！\r\n"));
  // The finishing line names the last worker to end, whichever it was.
  EXPECT_TRUE(worker[8].ends_with(Gbk("/1 个宝贝 下载完成！成功： 1 失败：0 正在写文件...\r\n")));
}

TEST_F(RunControllerTest, PauseThenStopWritesNothing) {
  Make(2);
  Fill(list_, Ids(200));
  // Holding after 0 answers leaves every worker blocked in its first request when the pause comes.
  StartAndHoldAfter(0);
  controller_->PauseOrContinue();
  EXPECT_EQ(controller_->State(), ButtonState::Paused);
  // Paused workers finish the request they were in and then wait, each at its next check point.
  gateway_.Release();
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return controller_->Progress().workersPaused == kWorkerCount; }));
  EXPECT_EQ(gateway_.Requests().size(), static_cast<std::size_t>(kWorkerCount));
  EXPECT_EQ(controller_->Progress().itemsDone, kWorkerCount);
  // Stopping from Paused goes through Stopping to Idle. It reports no completion and writes no
  // package file.
  controller_->StopRun();
  controller_->WaitUntilIdle();

  EXPECT_EQ(controller_->State(), ButtonState::Idle);
  EXPECT_EQ(observer_.States(),
            (std::vector<ButtonState>{ButtonState::Running, ButtonState::Paused,
                                      ButtonState::Stopping, ButtonState::Idle}));
  EXPECT_TRUE(observer_.Completions().empty());
  EXPECT_FALSE(std::filesystem::exists(PackagePath()));
  EXPECT_LT(gateway_.Requests().size(), 200u);
}

TEST_F(RunControllerTest, StartAfterAStoppedRunStartsFromZero) {
  Make(1);
  Fill(list_, Ids(100));
  // The 12 requests asserted below are the seven answered plus one held per worker. Releasing
  // after StopRun lets those end without new requests being made.
  StartAndHoldAfter(7);  // under way: seven products answered, five requests in flight
  controller_->StopRun();
  gateway_.Release();
  controller_->WaitUntilIdle();
  ASSERT_FALSE(std::filesystem::exists(PackagePath()));
  ASSERT_EQ(gateway_.Requests().size(), 12u);

  list_.Clear();
  // The second run must start from zero: a total of 3, and a package holding only the three rows
  // with IDs 500 to 502.
  Fill(list_, Ids(3, 500));
  observer_.Clear();
  RunAll();
  const auto completions = observer_.Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].totals.total, 3);
  EXPECT_EQ(completions[0].totals.successCount, 3);
  std::vector<std::string> lines = PackageLines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("\"T50")) << line;
}

TEST_F(RunControllerTest, ReopenedCompletionShowsTheLastRunEvenWhenStopped) {
  Make(1);
  // Reads LastTotals after each step to compare the reopened completion with what the run
  // produced.
  auto expectTotals = [&](int total, int successes, int failures) {
    const RunTotals totals = controller_->LastTotals();
    EXPECT_EQ(totals.total, total);
    EXPECT_EQ(totals.successCount, successes);
    EXPECT_EQ(totals.failureCount, failures);
  };
  // Before any run.
  expectTotals(0, 0, 0);

  // Offer 802 always fails, so the finished run's totals are 3 rows, 2 successes and 1 failure.
  gateway_.RefuseOffer("802");
  Fill(list_, {"801", "802", "803"});
  RunAll();
  expectTotals(3, 2, 1);

  // A stopped run is the last run: its rows and the lines it added so far, and no failures, since
  // they are only counted when a run finishes.
  list_.Clear();
  Fill(list_, Ids(100));
  // Stopped after ten answers, so the totals become 100 rows and 10 successes. Failures stay 0
  // because they are only counted when a run finishes.
  StartAndHoldAfter(10);  // ten products answered, then every worker waits in a request
  controller_->StopRun();
  gateway_.Release();
  controller_->WaitUntilIdle();
  expectTotals(100, 10, 0);
}

// The package path is checked, and its folder made, before any product is fetched.
TEST_F(RunControllerTest, MissingPackageFolderIsMadeAtTheStart) {
  Make(1);
  Fill(list_, {"61"});
  // Neither missing nor missing/deeper exists. The run must make both and put the picture folder,
  // named after the file's stem, beside the package.
  const std::string path = dir_.File("missing/deeper/pkg.csv");
  ASSERT_TRUE(controller_->StartRun(list_, path).Started());
  controller_->WaitUntilIdle();
  const auto messages = observer_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), Gbk(" 文件写成功！\r\n"));
  // The write-failure message carries the full package path; none may appear for this path.
  EXPECT_EQ(CountOf(messages, Gbk(" 文件写失败！") + path + "\r\n"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("missing/deeper/pkg")));
}

TEST_F(RunControllerTest, UnusablePackagePathIsRefusedBeforeAnyRequest) {
  Make(1);
  const std::string badName = Gbk("请检查保存的文件名是否正确！");
  std::filesystem::create_directory(dir_.File("folder"));
  testsupport::WriteBytes(dir_.File("blocker"), "a file");
#ifdef _WIN32
  // Windows reads these names as its devices, and so the journal's name beside them too.
  const std::string device = dir_.File("NUL.csv");
#else
  // On POSIX a FIFO stands where the package would go, and a real journal file sits beside it.
  const std::string device = dir_.File("fifo.csv");
  ASSERT_EQ(::mkfifo(device.c_str(), 0644), 0);
  testsupport::WriteBytes(device + ".journal", "journal");
#endif
  // The package path is checked before the journal beside it.
  testsupport::WriteBytes(dir_.File("folder.d.journal"), "journal");
  const struct {
    const char* what;
    std::string path;
    // Each case is tried with every journal mode, and each must be refused without changing the
    // list.
    std::string message;  // empty: the write-failure message with the path
  } cases[] = {
      {"a folder", dir_.File("folder"), badName},
      {"a folder with a dot", dir_.File("folder.d"), badName},
      {"a folder written with a slash", dir_.File("folder") + "/", badName},
      {"no base name", dir_.File("folder/.csv"), badName},
      {"no extension: the picture folder would take its place", dir_.File("folder/pkg"), badName},
      {"its folder cannot be made", dir_.File("blocker/out/pkg.csv"), ""},
      {"a FIFO or a device", device, ""},
  };
  // Made after the cases are set up but before any start, so folder.d is a folder when the runs
  // try it.
  std::filesystem::create_directory(dir_.File("folder.d"));
  Fill(list_, {"1", "2"});
  for (const auto& c : cases) {
    for (const JournalMode mode :
         {JournalMode::kReplace, JournalMode::kRefuseExisting, JournalMode::kResume}) {
      SCOPED_TRACE(std::string(c.what) + ", journal mode " +
                   std::to_string(static_cast<int>(mode)));
      const StartResult result = controller_->StartRun(list_, c.path, mode);
      EXPECT_EQ(result.status, StartStatus::UnusablePackagePath);
      EXPECT_EQ(result.message, c.message.empty() ? Gbk("文件写失败！") + c.path : c.message);
      EXPECT_EQ(result.title, Gbk("提示"));
      EXPECT_EQ(list_.Count(), 2u);
    }
  }
  // No request, no log line and nothing written into the named folders shows the refusal happens
  // before the run begins.
  controller_->WaitUntilIdle();
  EXPECT_TRUE(gateway_.Requests().empty());
  EXPECT_TRUE(observer_.Lines().empty());
  // Nothing was written into the folders named, and the FIFO is still one.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("folder")));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("folder.d")));
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.File("fifo.csv")));
#endif
}

// Only a regular file is a journal: a folder of its name is none, and a run cannot write its
// journal there.
TEST_F(RunControllerTest, AFolderWhereTheJournalWouldBeIsNoJournal) {
  Make(1);
  Fill(list_, {"1"});
  const std::string journal = PackagePath() + ".journal";
  // A folder takes the journal's name, so FindJournal reports none and a resume is refused as
  // having nothing to resume.
  std::filesystem::create_directory(journal);
  EXPECT_EQ(controller_->FindJournal(list_, PackagePath()), JournalStatus::kNone);
  EXPECT_EQ(controller_->StartRun(list_, PackagePath(), JournalMode::kResume).status,
            StartStatus::NoJournal);
  // Replacing, or refusing an existing journal, fails because the journal cannot be written over a
  // folder. The message names the journal path, not the package path, and the folder is left in
  // place.
  for (const JournalMode mode : {JournalMode::kReplace, JournalMode::kRefuseExisting}) {
    const StartResult result = controller_->StartRun(list_, PackagePath(), mode);
    EXPECT_EQ(result.status, StartStatus::UnusablePackagePath);
    EXPECT_EQ(result.message, Gbk("文件写失败！") + journal);
  }
  controller_->WaitUntilIdle();
  EXPECT_TRUE(gateway_.Requests().empty());
  EXPECT_TRUE(observer_.Lines().empty());
  EXPECT_TRUE(std::filesystem::is_directory(journal));
}

TEST_F(RunControllerTest, MainPictureFolderIsMadeBesideThePackage) {
  Make(1);
  Fill(list_, {"71"});
  RunAll();
  // The picture folder takes the package file's name without its extension: pkg for pkg.csv.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("pkg")));
}

}  // namespace
}  // namespace run
