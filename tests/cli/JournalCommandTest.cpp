// quillark-cli's journal and exit codes, and collecting only new products: exit 4 for a package
// that lacks some products, exit 5 for a journal that does not allow the run, --skip-known with
// list files and both package kinds against a shop that grows.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "CliChild.h"
#include "base/CodePage.h"
#include "items/ListFile.h"
#include "run/PackageFormat.h"
#include "run/RunJournal.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/WaitUntil.h"

namespace {

using clitest::ListText;

using clitest::CliChild;

// Offer ids of a sandbox shop in listing order, or of its new offers when newOnes is set; both
// hold positions into the catalogue's offer table, which are mapped to ids here.
std::vector<std::string> ShopIds(const std::string& host, bool newOnes = false) {
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Shop* shop = catalogue.FindShop(host);
  std::vector<std::string> ids;
  for (std::size_t position : newOnes ? shop->newOffers : shop->listing.offers) {
    ids.push_back(catalogue.offers[position].offerId);
  }
  return ids;
}

// Reads a list file back through the program's own list importer and keeps only the ids, as a set
// so that row order and duplicates do not matter; a failed import is reported and the rows read so
// far still count.
std::set<std::string> ListIds(const std::string& path) {
  items::ItemList list;
  EXPECT_TRUE(items::ImportList(list, path).ok()) << path;
  std::set<std::string> ids;
  for (const items::ItemRow& row : list.Rows()) ids.insert(row.id);
  return ids;
}

// Counts logged requests whose target contains /offer.get/; the sandbox's log is cumulative until
// ClearRequests, so a zero here covers every run since the last clear.
std::size_t GatewayRequests(const testsupport::SandboxProcess& sandbox) {
  std::size_t count = 0;
  for (const auto& request : sandbox.Requests()) {
    count += request.target.find("/offer.get/") != std::string::npos ? 1 : 0;
  }
  return count;
}

// Each test gets a fresh temporary folder holding options.ini; StartSandbox must run before Cli,
// since the options file it writes points the CLI's config server and API host at the sandbox.
class JournalCommandTest : public ::testing::Test {
 protected:
  // Calling it again starts a new sandbox and rewrites options.ini from scratch, dropping anything
  // appended to it since.
  void StartSandbox(std::vector<std::string> args = {}, const std::string& extra = {}) {
    sandbox_ = std::make_unique<testsupport::SandboxProcess>(std::move(args));
    testsupport::WriteBytes(Options(), "[ADDRESS]\r\nconfig_server=" + sandbox_->BaseUrl() +
                                           "\r\nopen_api_host=127.0.0.1:" +
                                           std::to_string(sandbox_->Port()) + "\r\n" + extra);
  }
  std::string Options() const { return dir_.File("options.ini"); }
  // Every run writes the same out.txt and err.txt, truncated at each spawn, so Out and Err show
  // only the latest run.
  std::unique_ptr<CliChild> Cli(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--options", Options()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<CliChild>(all, dir_.File("out.txt"), dir_.File("err.txt"));
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::SandboxProcess> sandbox_;
};

TEST_F(JournalCommandTest, SomeProductsFailedExitsWithFourAndSaysHowMany) {
  StartSandbox();
  std::vector<std::string> ids = ShopIds("shop3.localhost");
  // Three real products plus the one with no title make the 4 in the message.
  ids.resize(3);
  std::string list = ListText(ids);
  // A product without a title gives no line.
  list +=
      base::Utf8ToGbk("无标题||" + std::string(sandbox::kOfferEmptyTitle) + "||1||http://x/\r\n");
  testsupport::WriteBytes(dir_.File("items.txt"), list);
  const std::string package = dir_.File("pkg.csv");
  auto cli = Cli({"run", "--list", dir_.File("items.txt"), "--package", package});
  EXPECT_EQ(cli->Wait(), 4);
  EXPECT_EQ(cli->Err(), "数据包已写入，但有 1 个宝贝下载失败（共 4 个）。\n");
  // The failed product adds no line, so the expected count of CRLF line ends is 3 + 3.
  EXPECT_EQ(clitest::CountOf(testsupport::ReadBytes(package), "\r\n"), 3u + 3u);
  // A run that finished, even with failures, leaves no journal behind.
  EXPECT_FALSE(std::filesystem::exists(run::JournalPathOf(package)));
}

TEST_F(JournalCommandTest, AJournalThatDoesNotAllowTheRunIsRefusedWithFive) {
  StartSandbox();
  const std::vector<std::string> ids = ShopIds("shop3.localhost");
  testsupport::WriteBytes(dir_.File("items.txt"), ListText(ids));
  const std::string package = dir_.File("out/pkg.csv");
  // The journal's path is derived from the package's, so it lies in out/ and is removed along with
  // that folder.
  const std::string journal = run::JournalPathOf(package);
  // The journal of another list.
  run::JournalHeader other;
  // Its list digest comes from one unrelated row, so it cannot match items.txt.
  other.listDigest = run::ListDigest({{"1", "x"}});
  other.packagePath = package;
  other.kind = 5;
  const std::string otherJournal = run::EncodeHeader(other);
  const struct {
    const char* what;
    std::string journal;  // empty: none
    bool resume;
    std::string err;
  } cases[] = {
      {"--resume without a journal", "", true, "没有可以继续的下载记录：" + journal + "\n"},
      {"--resume with another run's journal", otherJournal, true,
       "下载记录与本次下载不符（宝贝列表、保存路径、数据包类型、图片或价格标题设置不同）：" +
           journal + "\n"},
      {"--resume with a damaged journal", "not a journal", true,
       "下载记录与本次下载不符（宝贝列表、保存路径、数据包类型、图片或价格标题设置不同）：" +
           journal + "\n"},
      {"a journal without --resume", otherJournal, false,
       "发现上次未完成的下载记录：" + journal +
           "\n继续上次未完成的下载请加 --resume；要重新开始，请先删除这个文件。\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no out folder, so one case's journal cannot leak into the next.
    std::filesystem::remove_all(dir_.File("out"));
    if (!c.journal.empty()) {
      std::filesystem::create_directories(dir_.File("out"));
      testsupport::WriteBytes(journal, c.journal);
    }
    std::vector<std::string> args = {"run", "--list", dir_.File("items.txt"), "--package", package};
    if (c.resume) args.push_back("--resume");
    auto cli = Cli(args);
    // A refusal comes before any fetch; the gateway count is not cleared between cases, so its
    // zero holds for all the cases so far.
    EXPECT_EQ(cli->Wait(), 5);
    EXPECT_EQ(cli->Err(), c.err);
    EXPECT_EQ(cli->Out(), "");
    EXPECT_EQ(GatewayRequests(*sandbox_), 0u);
    // The files are left as they are.
    if (c.journal.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
    } else {
      EXPECT_EQ(testsupport::ReadBytes(journal), c.journal);
      // The journal is the only entry in out/: no package or other file was made.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("out")),
                              std::filesystem::directory_iterator()),
                1);
    }
  }
}

// Only a regular file is a journal: a folder of its name is none. A fresh run cannot write its
// journal there (2); with --resume there is nothing to continue (5).
TEST_F(JournalCommandTest, AFolderWhereTheJournalWouldBeIsNoJournal) {
  StartSandbox();
  testsupport::WriteBytes(dir_.File("items.txt"), ListText(ShopIds("shop3.localhost")));
  const std::string package = dir_.File("pkg.csv");
  const std::string journal = run::JournalPathOf(package);
  // A directory at the journal's path: a fresh run fails to write its journal there, and a resume
  // finds none to read.
  std::filesystem::create_directory(journal);
  const struct {
    bool resume;
    int exitCode;
    std::string err;
  } cases[] = {
      {false, 2, "文件写失败！" + journal + "\n"},
      {true, 5, "没有可以继续的下载记录：" + journal + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resume);
    std::vector<std::string> args = {"run", "--list", dir_.File("items.txt"), "--package", package};
    if (c.resume) args.push_back("--resume");
    auto cli = Cli(args);
    EXPECT_EQ(cli->Wait(), c.exitCode);
    EXPECT_EQ(cli->Err(), c.err);
    EXPECT_EQ(cli->Out(), "");
    EXPECT_EQ(GatewayRequests(*sandbox_), 0u);
    // In both cases the folder survives and no package appears.
    EXPECT_TRUE(std::filesystem::is_directory(journal));
    EXPECT_FALSE(std::filesystem::exists(package));
  }
}

TEST_F(JournalCommandTest, CtrlCKeepsTheJournalAndResumeFinishesTheRun) {
  // 50 ms of latency per request slows the run, so it is still going when the signal is sent.
  StartSandbox({"--latency-ms", "50"});
  const std::vector<std::string> ids = ShopIds("shop1.localhost");  // 230 products
  std::vector<std::string> some(ids.begin(), ids.begin() + 60);
  testsupport::WriteBytes(dir_.File("items.txt"), ListText(some));
  const std::string package = dir_.File("pkg.csv");
  const std::vector<std::string> args = {"run", "--list", dir_.File("items.txt"), "--package",
                                         package};
  {
    auto cli = Cli(args);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return run::ReadJournal(run::JournalPathOf(package)).records.size() >= 10; }));
    cli->Signal(SIGINT);
    // 130 is 128 + SIGINT (2), whether the signal ended the process or the CLI exited with that
    // code itself.
    EXPECT_EQ(cli->Wait(), 130);
  }
  // The package is written only at the end, so an interrupted run leaves just the journal.
  EXPECT_FALSE(std::filesystem::exists(package));
  std::set<std::string> held;
  for (const run::JournalRecord& record : run::ReadJournal(run::JournalPathOf(package)).records) {
    held.insert(record.offerId);
  }
  ASSERT_GE(held.size(), 10u);
  // After the clear, the log holds the resumed run's requests, apart from late ones of the stopped
  // run.
  sandbox_->ClearRequests();
  std::vector<std::string> resume = args;
  resume.push_back("--resume");
  auto cli = Cli(resume);
  EXPECT_EQ(cli->Wait(), 0) << cli->Err();
  // Every product the journal did not hold is fetched, none that it held (a request of the
  // stopped run may still be logged after the clear, but only for a product it had not finished).
  std::set<std::string> fetched;
  for (const auto& request : sandbox_->Requests()) {
    const std::size_t at = request.target.find("offerId=");
    if (at != std::string::npos) {
      // The id runs from after offerId= (8 characters) to the next &: for "offerId=123&x", at 0
      // and & at 11 give substr(8, 3) = "123"; with no &, npos - at - 8 is huge and substr stops
      // at the end.
      fetched.insert(request.target.substr(at + 8, request.target.find('&', at) - at - 8));
    }
  }
  // Exactly one of held and fetched has each id: a held product is not fetched again, and every
  // other one is.
  for (const std::string& id : some) EXPECT_NE(held.count(id), fetched.count(id)) << id;
  const std::string bytes = testsupport::ReadBytes(package);
  // Each product's id appears as a comma-delimited field, so the package holds the journal's
  // records as well as the newly fetched products.
  for (const std::string& id : some) EXPECT_NE(bytes.find("," + id + ","), std::string::npos);
  // A resume that completes deletes the journal.
  EXPECT_FALSE(std::filesystem::exists(run::JournalPathOf(package)));
}

TEST_F(JournalCommandTest, SkipKnownLeavesOutWhatListsAndPackagesHold) {
  StartSandbox();
  const std::string shop = sandbox_->HostUrl("shop3.localhost") + "/";
  const std::string first = dir_.File("first.txt");
  // Runs a shop collect into the given list; any known files follow --skip-known as separate
  // arguments.
  auto collect = [&](const std::string& list, std::vector<std::string> known) {
    std::vector<std::string> args = {"collect", "--mode", "shop", "--address",
                                     shop,      "--list", list};
    if (!known.empty()) {
      args.push_back("--skip-known");
      args.insert(args.end(), known.begin(), known.end());
    }
    return Cli(args);
  };
  {
    auto cli = collect(first, {});
    ASSERT_EQ(cli->Wait(), 0) << cli->Err();
  }
  const std::vector<std::string> shopIds = ShopIds("shop3.localhost");
  // With nothing known, the first collect lists every product of the shop's listing.
  ASSERT_EQ(ListIds(first), std::set<std::string>(shopIds.begin(), shopIds.end()));

  // Both package kinds of that list.
  const std::string options = testsupport::ReadBytes(Options());
  for (const char* kind : {"4", "5"}) {
    // Appends a [SAVE] section to the saved options so the runs write type 4, then type 5.
    testsupport::WriteBytes(Options(), options + "[SAVE]\r\ntype=" + kind + "\r\n");
    auto cli =
        Cli({"run", "--list", first, "--package", dir_.File(std::string("pkg") + kind + ".csv")});
    ASSERT_EQ(cli->Wait(), 0) << cli->Err();
  }

  // Collected again with the list or a package as known: nothing new, and the log says so.
  for (const std::string& known : {first, dir_.File("pkg4.csv"), dir_.File("pkg5.csv")}) {
    SCOPED_TRACE(known);
    const std::string again = dir_.File("again.txt");
    auto cli = collect(again, {known});
    EXPECT_EQ(cli->Wait(), 0) << cli->Err();
    // With nothing new, no list file is written at all.
    EXPECT_FALSE(std::filesystem::exists(again));
    EXPECT_NE(cli->Out().find("只采集新宝贝：跳过已采集的宝贝 33 个\n"), std::string::npos)
        << cli->Out();
  }

  // A file that cannot be read stops the command before anything is fetched or changed.
  testsupport::WriteBytes(dir_.File("kept.txt"), "old||1||2||http://x/\r\n");
  std::filesystem::create_directory(dir_.File("folder.txt"));
  // A file whose bytes are not list text, to be read as a known file.
  testsupport::WriteBytes(dir_.File("picture.jpg"),
                          std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
  // Cleared so the check after the loop shows that none of the three failing runs made a request.
  sandbox_->ClearRequests();
  for (const std::string& bad :
       {dir_.File("missing.txt"), dir_.File("folder.txt"), dir_.File("picture.jpg")}) {
    SCOPED_TRACE(bad);
    // The bad file follows a readable one, so it fails even though the first known file loads;
    // kept.txt is the output list and must stay as it was.
    auto cli = collect(dir_.File("kept.txt"), {first, bad});
    EXPECT_EQ(cli->Wait(), 1);
    EXPECT_NE(cli->Err().find(bad), std::string::npos) << cli->Err();
    EXPECT_NE(cli->Err().find("没有采集，宝贝列表文件保持原样。\n"), std::string::npos);
    EXPECT_EQ(testsupport::ReadBytes(dir_.File("kept.txt")), "old||1||2||http://x/\r\n");
  }
  EXPECT_TRUE(sandbox_->Requests().empty());

  // The shop grows: only its new products come in.
  StartSandbox({"--new-offers", "5"});
  const std::string grown = dir_.File("grown.txt");
  auto cli =
      Cli({"collect", "--mode", "shop", "--address", sandbox_->HostUrl("shop3.localhost") + "/",
           "--list", grown, "--skip-known", first});
  EXPECT_EQ(cli->Wait(), 0) << cli->Err();
  std::vector<std::string> added = ShopIds("shop3.localhost", true);
  added.resize(5);
  // Only the first five of the shop's new offers are expected; the 33 skipped are the products
  // first still holds.
  EXPECT_EQ(ListIds(grown), std::set<std::string>(added.begin(), added.end()));
  EXPECT_NE(cli->Out().find("只采集新宝贝：跳过已采集的宝贝 33 个\n"), std::string::npos);
}

}  // namespace

#endif  // _WIN32
