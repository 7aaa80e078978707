// The run journal: what it writes, that a journal cut off or damaged anywhere is trusted only up
// to its last whole record, and a run that is stopped and then continued: no finished product is
// fetched again (unless a picture of it is gone), and the package is the uninterrupted run's.

#include "run/RunJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "FakeGateway.h"
#include "RecordingObserver.h"
#include "base/CodePage.h"
#include "base/Executor.h"
#include "run/PackageFormat.h"
#include "run/RunController.h"
#include "run/RunPlan.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace run {
namespace {

using runtest::FakeGateway;

JournalHeader Header() {
  JournalHeader header;
  header.listDigest = ListDigest({{"1", "a"}, {"2", "b"}});
  header.packagePath = "/tmp/x y/pkg.csv";
  header.kind = 5;
  header.downloadPictures = true;
  header.failurePolicy = 3;
  return header;
}

std::vector<JournalRecord> Records() {
  return {
      {1, "1", std::string("\"line\",with\r\nbreak\n\0zero", 25), {"pkg/a.tbi", "pkg/d/b c.jpg"}},
      {3, "3", std::nullopt, {}},
      {2, "2", std::string(), {"pkg/\n"}},
  };
}

TEST(RunJournalTest, ReadsBackWhatWasWritten) {
  std::string bytes = EncodeHeader(Header());
  for (const JournalRecord& record : Records()) bytes += EncodeRecord(record);
  const JournalContents contents = ParseJournal(bytes);
  EXPECT_TRUE(contents.headerValid);
  EXPECT_EQ(contents.header, Header());
  EXPECT_EQ(contents.records, Records());
}

// A crash may cut the file anywhere, and a bad sector may change any byte: what is read is always
// a leading part of what was written, never a changed record.
TEST(RunJournalTest, ACutOrDamagedJournalIsTrustedUpToItsLastWholeRecord) {
  const std::string header = EncodeHeader(Header());
  std::string bytes = header;
  std::vector<std::size_t> ends;
  for (const JournalRecord& record : Records()) {
    bytes += EncodeRecord(record);
    ends.push_back(bytes.size());
  }
  const std::vector<JournalRecord> all = Records();
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const JournalContents contents = ParseJournal(bytes.substr(0, cut));
    EXPECT_EQ(contents.headerValid, cut >= header.size()) << cut;
    const std::size_t whole =
        std::count_if(ends.begin(), ends.end(), [&](std::size_t end) { return end <= cut; });
    EXPECT_EQ(contents.records,
              std::vector<JournalRecord>(all.begin(), all.begin() + static_cast<long>(whole)))
        << "cut at " << cut;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const JournalContents contents = ParseJournal(damaged);
    if (at < header.size()) {
      EXPECT_FALSE(contents.headerValid) << at;
      continue;
    }
    const std::size_t before =
        std::count_if(ends.begin(), ends.end(), [&](std::size_t end) { return end <= at; });
    EXPECT_EQ(contents.records,
              std::vector<JournalRecord>(all.begin(), all.begin() + static_cast<long>(before)))
        << "damaged at " << at;
  }
}

TEST(RunJournalTest, HeaderNamesTheRun) {
  const FixedRunSettings settings(PackageFormat::TaobaoAssistant, true, false, 3);
  const std::vector<RunRow> rows = {{"1", "a"}, {"2", "b"}};
  const JournalHeader header = HeaderFor(rows, "/p/pkg.csv", settings, PackageRules());
  EXPECT_EQ(header.kind, 5);
  EXPECT_TRUE(header.downloadPictures);
  EXPECT_FALSE(header.taobaoOnly);
  EXPECT_EQ(header.failurePolicy, 3);
  EXPECT_EQ(header.rulesDigest, "");
  // Every part of the run changes it.
  EXPECT_NE(header.listDigest, ListDigest({{"1", "a"}, {"2", "c"}}));
  EXPECT_NE(header.listDigest, ListDigest({{"2", "b"}, {"1", "a"}}));
  EXPECT_NE(ListDigest({{"1", "ab"}}), ListDigest({{"1a", "b"}}));
  EXPECT_NE(header, HeaderFor(rows, "/p/other.csv", settings, PackageRules()));
  const FixedRunSettings business(PackageFormat::BusinessAssistant, true, false, 3);
  EXPECT_NE(header, HeaderFor(rows, "/p/pkg.csv", business, PackageRules()));
  const FixedRunSettings policy(PackageFormat::TaobaoAssistant, true, false, 2);
  EXPECT_NE(header, HeaderFor(rows, "/p/pkg.csv", policy, PackageRules()));
  PackageRules rules;
  rules.title.enabled = true;
  EXPECT_NE(header, HeaderFor(rows, "/p/pkg.csv", settings, rules));

  // A run's plan names the package by its absolute path, with the system's separators.
  const items::ItemList list;
  const struct {
    std::string given;
    std::string named;
  } paths[] = {
#ifdef _WIN32
      {"C:\\out\\p.csv", "C:\\out\\p.csv"},
      {"C:/out/p.csv", "C:\\out\\p.csv"},
      {"C:\\out/sub\\p.csv", "C:\\out\\sub\\p.csv"},
#else
      {"/a/b/p.csv", "/a/b/p.csv"},
#endif
  };
  for (const auto& path : paths) {
    EXPECT_EQ(PlanRun(list, path.given, settings, JournalRead::kNothing).header.packagePath,
              path.named);
  }
}

class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = {{"key0001", "secret0001"}};
    for (int i = 1; i <= kProducts; ++i) {
      const std::string id = std::to_string(1000 + i);
      ids_.push_back(id);
      // Product 1013 has no title and so fails.
      gateway_.AnswerWith(
          id, FakeGateway::Answer((i == 13 ? std::string() : "<subject>T" + id + "</subject>") +
                                  "<retailPrice><amount>" + std::to_string(i) +
                                  ".50</amount></retailPrice><imageList><originalImageURI>"
                                  "http://p.test/" +
                                  id + ".jpg</originalImageURI></imageList>"));
    }
    gateway_.SetDelay(std::chrono::milliseconds(10));
  }
  std::unique_ptr<RunController> Controller() {
    RunFetchers fetchers;
    fetchers.offer = [this](const std::string& url, std::stop_token stop) {
      return gateway_.Fetch(url, stop);
    };
    fetchers.picture = [](const std::string& url, std::stop_token) {
      // A JPEG's first bytes, then what tells the pictures apart.
      return runtest::Answered("\xFF\xD8\xFF\xE0 picture of " + url);
    };
    return std::make_unique<RunController>(client_, pool_, settings_, "gateway.test:1", &observer_,
                                           base::InlineExecutor(), fetchers);
  }
  void Fill(items::ItemList& list) const {
    for (const std::string& id : ids_) list.Append({"title " + id, "1", "http://x/" + id, id});
  }
  std::set<std::string> Fetched(std::size_t from) const {
    std::set<std::string> ids;
    const auto requests = gateway_.Requests();
    for (std::size_t i = from; i < requests.size(); ++i) ids.insert(requests[i].offerId);
    return ids;
  }
  // The package's lines with the main-picture names (which hold the time) left out, sorted.
  static std::vector<std::string> Lines(const std::string& path) {
    const std::string bytes = testsupport::ReadBytes(path);
    std::vector<std::string> lines;
    std::size_t start = PackageHeaderBytes(PackageFormat::TaobaoAssistant).size();
    while (start < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", start);
      std::string line = bytes.substr(start, end - start);
      const std::size_t name = line.find(":1:0:|;");
      if (name != std::string::npos && name >= 32) line.erase(name - 32, 32);
      lines.push_back(line);
      start = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  static constexpr int kProducts = 40;
  testsupport::TempDir dir_;
  FakeGateway gateway_;
  runtest::RecordingObserver observer_;
  platform_api::CredentialPool pool_;
  FixedRunSettings settings_{PackageFormat::TaobaoAssistant};
  net::Client client_;
  std::vector<std::string> ids_;
};

TEST_F(ResumeTest, AStoppedRunContinuesWithoutFetchingItsFinishedProductsAgain) {
  const std::string package = dir_.File("out/pkg.csv");
  const std::string journal = JournalPathOf(package);

  // The uninterrupted run, for comparison; its journal is gone once the package is written.
  {
    items::ItemList list;
    Fill(list);
    auto controller = Controller();
    ASSERT_TRUE(controller->StartRun(list, dir_.File("whole/pkg.csv")).Started());
    ASSERT_TRUE(controller->WaitUntilIdleFor(std::chrono::seconds(60)));
    EXPECT_FALSE(std::filesystem::exists(JournalPathOf(dir_.File("whole/pkg.csv"))));
    const RunTotals totals = controller->LastTotals();
    EXPECT_EQ(totals.successCount, kProducts - 1);
  }

  // Stopped part-way: no package, the journal stays.
  items::ItemList list;
  Fill(list);
  {
    auto controller = Controller();
    ASSERT_TRUE(controller->StartRun(list, package, JournalMode::kRefuseExisting).Started());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return controller->Progress().itemsDone >= 15; }));
    controller->StopRun();
    ASSERT_TRUE(controller->WaitUntilIdleFor(std::chrono::seconds(60)));
  }
  ASSERT_FALSE(std::filesystem::exists(package));
  const JournalContents stopped = ReadJournal(journal);
  ASSERT_TRUE(stopped.headerValid);
  ASSERT_GE(stopped.records.size(), 15u);
  ASSERT_LT(stopped.records.size(), static_cast<std::size_t>(kProducts));
  const std::string journalBytes = testsupport::ReadBytes(journal);

  // A fresh start is refused while the journal is there; so is continuing another list. Neither
  // touches a file.
  {
    auto controller = Controller();
    EXPECT_EQ(controller->StartRun(list, package, JournalMode::kRefuseExisting).status,
              StartStatus::JournalExists);
    items::ItemList other;
    Fill(other);
    other.RemoveAt(0);
    EXPECT_EQ(controller->FindJournal(other, package), JournalStatus::kOther);
    EXPECT_EQ(controller->StartRun(other, package, JournalMode::kResume).status,
              StartStatus::JournalMismatch);
    EXPECT_EQ(controller->StartRun(list, dir_.File("out/none.csv"), JournalMode::kResume).status,
              StartStatus::NoJournal);
    EXPECT_EQ(controller->FindJournal(list, package), JournalStatus::kMatches);
    EXPECT_EQ(testsupport::ReadBytes(journal), journalBytes);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out/none")));
  }

  // A finished product whose picture is gone is fetched again; the others are not.
  std::set<std::string> finished;
  std::string pictureGone;
  for (const JournalRecord& record : stopped.records) {
    finished.insert(record.offerId);
    if (pictureGone.empty() && !record.files.empty()) {
      pictureGone = record.offerId;
      std::filesystem::remove(dir_.File("out/" + record.files[0]));
    }
  }
  ASSERT_FALSE(pictureGone.empty());
  const std::size_t before = gateway_.Requests().size();
  {
    auto controller = Controller();
    ASSERT_TRUE(controller->StartRun(list, package, JournalMode::kResume).Started());
    ASSERT_TRUE(controller->WaitUntilIdleFor(std::chrono::seconds(60)));
    const RunTotals totals = controller->LastTotals();
    EXPECT_EQ(totals.total, kProducts);
    EXPECT_EQ(totals.successCount, kProducts - 1);
    EXPECT_EQ(totals.failureCount, 1);
  }
  std::set<std::string> expected(ids_.begin(), ids_.end());
  for (const std::string& id : finished) {
    if (id != pictureGone) expected.erase(id);
  }
  EXPECT_EQ(Fetched(before), expected);
  EXPECT_EQ(Lines(package), Lines(dir_.File("whole/pkg.csv")));
  EXPECT_EQ(Lines(package).size(), static_cast<std::size_t>(kProducts - 1));
  EXPECT_FALSE(std::filesystem::exists(journal));
  const std::vector<std::string> messages = observer_.Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      base::Gbk("  继续上次未完成的下载：已完成 ") +
                          std::to_string(finished.size() - 1) + base::Gbk(" 个宝贝，还剩 ") +
                          std::to_string(kProducts - finished.size() + 1) + base::Gbk(" 个\r\n")),
            messages.end());
}

// A product whose answer never came (the client gave up after its tries) is logged with the reason,
// counts as failed and has no record: the package is written, the journal stays, and continuing
// the run fetches that product alone and completes the package.
TEST_F(ResumeTest, AProductWhoseAnswerNeverCameIsFetchedWhenTheRunIsContinued) {
  const std::string package = dir_.File("out/pkg.csv");
  gateway_.FailOffer("1005", net::FetchError::kTimeout);
  gateway_.FailOffer("1021", net::FetchError::kReset);
  items::ItemList list;
  Fill(list);
  {
    auto controller = Controller();
    ASSERT_TRUE(controller->StartRun(list, package).Started());
    ASSERT_TRUE(controller->WaitUntilIdleFor(std::chrono::seconds(60)));
    const RunTotals totals = controller->LastTotals();
    EXPECT_EQ(totals.successCount, kProducts - 3);
    EXPECT_EQ(totals.failureCount, 3);  // the two above and 1013, which has no title
    EXPECT_EQ(totals.unfetched, 2);
  }
  ASSERT_TRUE(std::filesystem::exists(package));
  EXPECT_EQ(Lines(package).size(), static_cast<std::size_t>(kProducts - 3));
  const JournalContents kept = ReadJournal(JournalPathOf(package));
  ASSERT_TRUE(kept.headerValid);
  EXPECT_EQ(kept.records.size(), static_cast<std::size_t>(kProducts - 2));
  for (const JournalRecord& record : kept.records) {
    EXPECT_NE(record.offerId, "1005");
    EXPECT_NE(record.offerId, "1021");
  }
  const std::vector<std::string> messages = observer_.Messages();
  auto logged = [&](const std::string& needle) {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const std::string& m) { return m.find(needle) != std::string::npos; });
  };
  EXPECT_EQ(logged(base::Gbk("  第5个宝贝获取失败：超时（已试 3 次），继续下载时重新获取\r\n")), 1);
  EXPECT_EQ(
      logged(base::Gbk("  第21个宝贝获取失败：连接中断（已试 3 次），继续下载时重新获取\r\n")), 1);
  // Neither is said to have been read.
  EXPECT_EQ(logged(base::Gbk("  获取成功 第：5/40 ")), 0);
  EXPECT_EQ(logged(base::Gbk("  获取成功 第：21/40 ")), 0);
  EXPECT_EQ(logged(base::Gbk(" 2 个宝贝没有取到（网络问题），下载记录已保留")), 1);

  const std::size_t before = gateway_.Requests().size();
  {
    auto controller = Controller();
    ASSERT_TRUE(controller->StartRun(list, package, JournalMode::kResume).Started());
    ASSERT_TRUE(controller->WaitUntilIdleFor(std::chrono::seconds(60)));
    EXPECT_EQ(controller->LastTotals().successCount, kProducts - 1);
    EXPECT_EQ(controller->LastTotals().unfetched, 0);
  }
  EXPECT_EQ(Fetched(before), (std::set<std::string>{"1005", "1021"}));
  const std::vector<std::string> lines = Lines(package);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kProducts - 1));
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
  EXPECT_FALSE(std::filesystem::exists(JournalPathOf(package)));
}

// Starting over: the journal and the picture folder go, and only for a usable package path.
TEST_F(ResumeTest, DiscardingAnUnfinishedRunRemovesItsJournalAndPictures) {
  const std::string package = dir_.File("pkg.csv");
  std::filesystem::create_directories(dir_.File("pkg/sub"));
  testsupport::WriteBytes(dir_.File("pkg/sub/a.jpg"), "x");
  testsupport::WriteBytes(JournalPathOf(package), "j");
  testsupport::WriteBytes(dir_.File("keep.txt"), "k");
  EXPECT_TRUE(DiscardUnfinishedRun(package));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("pkg")));
  EXPECT_FALSE(std::filesystem::exists(JournalPathOf(package)));
  // Without a base name the "picture folder" would be the package's own folder: it stays.
  testsupport::WriteBytes(dir_.File(".csv.journal"), "j");
  EXPECT_TRUE(DiscardUnfinishedRun(dir_.File(".csv")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("keep.txt")));
  // Without a "." it would be the package itself: it stays too.
  testsupport::WriteBytes(dir_.File("shop"), "package");
  testsupport::WriteBytes(JournalPathOf(dir_.File("shop")), "j");
  EXPECT_TRUE(DiscardUnfinishedRun(dir_.File("shop")));
  EXPECT_EQ(testsupport::ReadBytes(dir_.File("shop")), "package");
  EXPECT_FALSE(std::filesystem::exists(JournalPathOf(dir_.File("shop"))));
}

// Starting over removes the picture folder that the stopped run wrote into, and no other: for
// "shop.2024.csv" that is "shop" (the base name ends at the first "."), not "shop.2024".
TEST_F(ResumeTest, StartingOverRemovesTheFolderTheRunWroteItsPicturesInto) {
  const std::string package = dir_.File("shop.2024.csv");
  std::filesystem::create_directory(dir_.File("shop.2024"));
  testsupport::WriteBytes(dir_.File("shop.2024/own.txt"), "own");
  items::ItemList list;
  Fill(list);
  {
    auto controller = Controller();
    ASSERT_TRUE(controller->StartRun(list, package).Started());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return controller->Progress().itemsDone >= 5; }));
    controller->StopRun();
    ASSERT_TRUE(controller->WaitUntilIdleFor(std::chrono::seconds(60)));
  }
  // The folders that hold the run's main pictures.
  std::vector<std::string> used;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    if (!entry.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
      if (file.path().extension() == ".tbi") {
        used.push_back(entry.path().string());
        break;
      }
    }
  }
  ASSERT_EQ(used, std::vector<std::string>{dir_.File("shop")});
  ASSERT_TRUE(std::filesystem::exists(JournalPathOf(package)));

  EXPECT_TRUE(DiscardUnfinishedRun(package));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("shop")));
  EXPECT_FALSE(std::filesystem::exists(JournalPathOf(package)));
  EXPECT_EQ(testsupport::ReadBytes(dir_.File("shop.2024/own.txt")), "own");
}

}  // namespace
}  // namespace run
