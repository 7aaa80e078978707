// Where the program's keys come from, seen from the window: a first start with nothing configured
// opens "Quillark 连接设置" (退出 ends with 0; 保存 of the sandbox's key pair leads to a main
// window that collects and runs against the sandbox as gateway); a key file that cannot be used is
// said and left alone; practice mode runs on its own market, which is gone with the program; a
// choice from the settings page is applied at once when nothing runs, and kept for the next start
// when something does.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/pages/CollectPage.h"
#include "app/pages/OperationLog.h"
#include "app/pages/SettingsPage.h"
#include "app/pages/StartPage.h"
#include "app/windows/CompletionWindow.h"
#include "app/windows/ConnectionWindow.h"
#include "app/windows/SplashWindow.h"
#include "base/CodePage.h"
#include "desktop/Connection.h"
#include "desktop/KeyFile.h"
#include "desktop/PracticeMarket.h"
#include "run/RunController.h"
#include "sandbox/Catalogue.h"
#include "support/TestSystem.h"

namespace apptest {
namespace {

// A program over an options file in its own folder (the key file goes beside it), started by
// the test; the sandbox, when there is one, is the marketplace's gateway.
class ConnectionStartTest : public ::testing::Test {
 protected:
  std::string OptionsPath() const { return dir_.File("options.ini"); }
  std::string KeyFile() const { return desktop::KeyFilePath(OptionsPath()); }

  void StartProgram(bool practice = false) {
    app::ProgramOptions options;
    options.optionsPath = OptionsPath();
    options.packageDirectory = dir_.Path();
    options.splashPause = std::chrono::milliseconds(0);
    options.restrictToFirstProcessor = false;
    options.practice = practice;
    program_ = std::make_unique<app::Program>(options, dialogs_);
    finished_ = std::make_unique<QSignalSpy>(program_.get(), &app::Program::startUpFinished);
    exits_ = std::make_unique<QSignalSpy>(program_.get(), &app::Program::exitRequested);
    program_->Start();
  }
  // The connection window, once it is shown; null when it did not come.
  app::ConnectionWindow* ConnectionWindow() {
    WaitFor([&] {
      return (program_->Connection() != nullptr && program_->Connection()->isVisible()) ||
             exits_->count() > 0 || finished_->count() > 0;
    });
    app::ConnectionWindow* window = program_->Connection();
    return window != nullptr && window->isVisible() ? window : nullptr;
  }
  bool StartedUp() {
    return WaitFor([&] { return finished_->count() == 1 || exits_->count() > 0; }) &&
           finished_->count() == 1;
  }

  // Collects a sandbox shop through the window's 添加到列表 in shop mode; the rows it added.
  int CollectShop(const QString& address) {
    app::CollectPage* page = program_->Window()->Collect();
    program_->Window()->OnNavEntry(4);
    if (!address.isEmpty()) page->AddressBox()->setText(address);
    QSignalSpy ended(page, &app::CollectPage::scanEnded);
    page->findChild<QPushButton*>(QStringLiteral("添加到列表"))->click();
    if (!WaitFor([&] { return ended.count() == 1; }, std::chrono::seconds(60))) return -1;
    return ended.at(0).at(1).toInt();
  }
  // "生成数据包" into `package` and waits for the completion window.
  bool RunInto(const std::string& package) {
    app::CollectPage* page = program_->Window()->Collect();
    page->SetSavePath(Q(package));
    page->StartButton()->click();
    return WaitFor([&] { return page->Completion()->isVisible(); }, std::chrono::seconds(120)) &&
           WaitFor([&] { return page->StartButton()->isEnabled(); });
  }

  testsupport::TempDir dir_;
  FakeDialogs dialogs_;
  std::unique_ptr<app::Program> program_;
  std::unique_ptr<QSignalSpy> finished_;
  std::unique_ptr<QSignalSpy> exits_;
};

TEST_F(ConnectionStartTest, FirstStartOpensTheConnectionWindowAndLeavingEndsWithZero) {
  // No options file at all and an empty folder for the key file.
  StartProgram();
  app::ConnectionWindow* window = ConnectionWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillark 连接设置"));
  EXPECT_EQ(window->WindowPurpose(), app::ConnectionWindow::Purpose::kFirstStart);
  EXPECT_EQ(window->LeaveButton()->text(), QStringLiteral("退出"));
  EXPECT_FALSE(program_->Splash()->isVisible());
  EXPECT_FALSE(program_->Window()->isVisible());
  EXPECT_EQ(exits_->count(), 0);
  EXPECT_TRUE(dialogs_.messages.empty());  // the window says what to do

  // The close box is 退出: exit code 0, nothing written.
  window->close();
  ASSERT_EQ(exits_->count(), 1);
  EXPECT_EQ(exits_->at(0).at(0).toInt(), 0);
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(OptionsPath())));
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(KeyFile())));
}

TEST_F(ConnectionStartTest, SavingTheSandboxKeysLeadsToAWindowThatCollectsAndRuns) {
  testsupport::SandboxProcess sandbox;
  // The sandbox as gateway; no key-list server.
  WriteGatewayOptions(OptionsPath(), sandbox.Port());
  const sandbox::Credential key = sandbox::TheCatalogue().credentials[1];

  StartProgram();
  app::ConnectionWindow* window = ConnectionWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->KeysWay()->isChecked());
  window->AppKeyBox()->setText(Q(key.appKey));
  window->AppSecretBox()->setText(Q(key.appSecret));
  window->KeyCheckButton()->click();
  ASSERT_TRUE(WaitFor([&] { return window->KeyCheckText()->text() == QStringLiteral("密钥可用"); }))
      << window->KeyCheckText()->text().toStdString();
  window->SaveButton()->click();
  ASSERT_TRUE(StartedUp());
  EXPECT_TRUE(dialogs_.messages.empty());

  // The keys were kept, the main window reads as usual and the start page names the source.
  EXPECT_EQ(desktop::ReadConnectionChoice(OptionsPath()), desktop::ConnectionChoice::kOwnKeys);
  ASSERT_EQ(desktop::ReadKeyFile(KeyFile()).keys.size(), 1u);
  app::MainWindow* main = program_->Window();
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillark V2.03"));
  EXPECT_EQ(main->Start()->ConnectionLabel()->text(), QStringLiteral("密钥：1 个（本机）"));
  EXPECT_EQ(program_->Source(), desktop::PoolSource::kOwnKeys);
  ASSERT_EQ(program_->Pool().size(), 1u);
  EXPECT_EQ(program_->Pool()[0].appKey, key.appKey);

  EXPECT_GT(CollectShop(Q(sandbox.HostUrl("shop3.localhost") + "/")), 0);
  const std::string package = dir_.File("p.csv");
  ASSERT_TRUE(RunInto(package));
  const run::RunTotals totals = program_->Controller()->LastTotals();
  EXPECT_GT(totals.successCount, 0);
  EXPECT_EQ(totals.successCount, totals.total);
  EXPECT_TRUE(std::filesystem::exists(testsupport::FsPath(package)));

  // Every product was signed with the saved key; no key list was asked for; the secret is in no
  // request, no log line and not in the options file.
  int signedRequests = 0;
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    EXPECT_EQ(request.target.find("logo.xml"), std::string::npos);
    EXPECT_EQ(request.target.find(key.appSecret), std::string::npos);
    signedRequests += request.target.find("/offer.get/" + key.appKey + "?") != std::string::npos;
  }
  EXPECT_GE(signedRequests, totals.total);
  EXPECT_FALSE(main->Collect()->Log()->Lines().join('\n').contains(Q(key.appSecret)));
  EXPECT_EQ(testsupport::ReadBytes(OptionsPath()).find(key.appSecret), std::string::npos);
}

// A key-list server chosen at a first start that gives no key: its failure in a box and the
// connection window again (the user may correct it there), not the end of the program; practice
// chosen there then starts the window on the practice market.
TEST_F(ConnectionStartTest, AFirstChoiceThatGivesNoKeysReturnsToTheConnectionWindow) {
  int deadPort = 0;
  {
    testsupport::SandboxProcess gone;
    deadPort = gone.Port();
  }
  StartProgram();
  app::ConnectionWindow* window = ConnectionWindow();
  ASSERT_NE(window, nullptr);
  window->ServerWay()->click();
  window->ServerBox()->setText(QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
  window->SaveButton()->click();
  // The first window goes; a new one comes once the key list has failed.
  ASSERT_TRUE(WaitFor([&] { return !dialogs_.messages.empty(); }));
  window = ConnectionWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QStringLiteral("密钥列表加载失败：")))
      << dialogs_.messages[0].text.toStdString();
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("提示"));
  EXPECT_TRUE(window->ServerWay()->isChecked());
  EXPECT_EQ(window->WindowPurpose(), app::ConnectionWindow::Purpose::kFirstStart);
  EXPECT_EQ(exits_->count(), 0);
  EXPECT_FALSE(program_->Splash()->isVisible());

  window->PracticeWay()->click();
  window->SaveButton()->click();
  ASSERT_TRUE(StartedUp());
  EXPECT_EQ(program_->Source(), desktop::PoolSource::kPractice);
  EXPECT_EQ(program_->Window()->windowTitle(), QStringLiteral("Quillark V2.03 — 离线练习"));
  EXPECT_EQ(desktop::ReadConnectionChoice(OptionsPath()), desktop::ConnectionChoice::kPractice);
  // The addresses in use point at the market; the options keep the server that was typed.
  EXPECT_EQ(desktop::ReadAddresses(OptionsPath()).configServer,
            "http://127.0.0.1:" + std::to_string(deadPort));
  EXPECT_EQ(program_->Settings().addresses.openApiHost,
            "127.0.0.1:" + std::to_string(program_->Market()->Port()));
}

// A key file that cannot be used: its message in a box, then the connection window; the file
// stays as it was, also when 保存 is pressed with a pair for it.
TEST_F(ConnectionStartTest, AnUnusableKeyFileIsSaidAndLeftAsItIs) {
  const std::string broken = "[KEYS]\r\ncount=many\r\n";
  testsupport::WriteBytes(KeyFile(), broken);
  StartProgram();
  app::ConnectionWindow* window = ConnectionWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("提示"));
  const desktop::KeyFileResult read = desktop::ReadKeyFile(KeyFile());
  ASSERT_FALSE(read.Usable());
  EXPECT_EQ(dialogs_.messages[0].text, Q(base::GbkToUtf8(read.message)));

  const sandbox::Credential key = sandbox::TheCatalogue().credentials[0];
  window->AppKeyBox()->setText(Q(key.appKey));
  window->AppSecretBox()->setText(Q(key.appSecret));
  window->SaveButton()->click();
  EXPECT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(testsupport::ReadBytes(KeyFile()), broken);
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_EQ(exits_->count(), 0);
}

TEST_F(ConnectionStartTest, PracticeCollectsAndRunsOnItsOwnMarketThatEndsWithTheProgram) {
  // The kept choice is the key-list server at an address nobody serves: practice overrides it for
  // this run and saves nothing.
  testsupport::WriteBytes(OptionsPath(),
                          "[ADDRESS]\r\nconfig_server=http://127.0.0.1:9\r\n[CONNECTION]\r\n"
                          "source=server\r\n");
  const std::string optionsBefore = testsupport::ReadBytes(OptionsPath());
  StartProgram(/*practice=*/true);
  ASSERT_TRUE(StartedUp()) << (dialogs_.messages.empty() ? std::string()
                                                         : dialogs_.messages[0].text.toStdString());
  ASSERT_NE(program_->Market(), nullptr);
  const long market = program_->Market()->ProcessId();
  const int port = program_->Market()->Port();
  ASSERT_GT(port, 0);

  app::MainWindow* main = program_->Window();
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillark V2.03 — 离线练习"));
  EXPECT_EQ(main->Start()->ConnectionLabel()->text(), QStringLiteral("离线练习"));
  EXPECT_EQ(program_->Source(), desktop::PoolSource::kPractice);
  EXPECT_FALSE(program_->Pool().empty());

  // The sample-shop button fills the market's sample shop, which is collected.
  app::CollectPage* page = main->Collect();
  program_->Window()->OnNavEntry(4);
  page->findChild<QPushButton*>(QStringLiteral("SampleShopButton"))->click();
  EXPECT_EQ(page->AddressBox()->text(), QStringLiteral("http://shop1.localhost:%1/").arg(port));
  EXPECT_GT(CollectShop({}), 0);

  const int before = static_cast<int>(page->Log()->Lines().size());
  const std::string package = dir_.File("practice.csv");
  ASSERT_TRUE(RunInto(package));
  EXPECT_TRUE(std::filesystem::exists(testsupport::FsPath(package)));
  EXPECT_GT(program_->Controller()->LastTotals().successCount, 0);
  // The run's log begins with the practice notice.
  const QStringList log = page->Log()->Lines();
  ASSERT_GT(log.size(), before);
  EXPECT_TRUE(log[before].endsWith(Q(base::GbkToUtf8(desktop::PracticeNotice()))))
      << log[before].toStdString();
  EXPECT_EQ(testsupport::ReadBytes(OptionsPath()), optionsBefore);

  program_.reset();
  EXPECT_TRUE(testsupport::ProcessGone(market));
}

// From the settings page: 取消 changes nothing; a choice saved while nothing runs is applied at
// once (practice here: title, start page, sample shop, the runs' notice); one saved while a run
// is in progress is kept for the next start and changes nothing now.
TEST_F(ConnectionStartTest, AChoiceFromTheSettingsPageIsAppliedWhenNothingRuns) {
  // Every product request stalls at the gateway, so that a run stays in progress.
  testsupport::SandboxProcess sandbox({"--stall", "/openapi/"});
  WriteOptions(OptionsPath(), sandbox.Port());
  StartProgram();
  ASSERT_TRUE(StartedUp());
  app::MainWindow* main = program_->Window();
  EXPECT_EQ(main->Start()->ConnectionLabel()->text(), QStringLiteral("密钥列表服务器"));
  QSignalSpy applied(program_.get(), &app::Program::connectionApplied);

  // The window from "连接设置…", showing the way kept in the options.
  auto open = [&](desktop::ConnectionChoice kept) -> app::ConnectionWindow* {
    main->Settings()->ConnectionButton()->click();
    app::ConnectionWindow* window = program_->Connection();
    if (window == nullptr) return nullptr;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->WindowPurpose(), app::ConnectionWindow::Purpose::kSettings);
    EXPECT_EQ(window->LeaveButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(window->Chosen(), kept);
    return window;
  };

  const std::string optionsBefore = testsupport::ReadBytes(OptionsPath());
  app::ConnectionWindow* window = open(desktop::ConnectionChoice::kKeyListServer);
  ASSERT_NE(window, nullptr);
  window->PracticeWay()->click();
  window->LeaveButton()->click();
  EXPECT_TRUE(WaitFor([&] { return program_->Connection() == nullptr; }));
  EXPECT_EQ(testsupport::ReadBytes(OptionsPath()), optionsBefore);
  EXPECT_EQ(exits_->count(), 0);
  EXPECT_EQ(applied.count(), 0);

  // A run in progress: the choice is kept, nothing changes now.
  app::CollectPage* page = main->Collect();
  items::ItemList& list = program_->List();
  list.Append({"t", "1.00", "http://detail.example/offer/530030000001.html", "530030000001"});
  page->SetSavePath(Q(dir_.File("stalled.csv")));
  page->StartButton()->click();
  ASSERT_TRUE(WaitFor([&] { return page->Busy() && page->StopButton()->isEnabled(); }));
  window = open(desktop::ConnectionChoice::kKeyListServer);
  ASSERT_NE(window, nullptr);
  window->PracticeWay()->click();
  window->SaveButton()->click();
  ASSERT_TRUE(WaitFor([&] { return applied.count() == 1; }));
  EXPECT_FALSE(applied.at(0).at(0).toBool());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("下次启动时生效")));
  EXPECT_EQ(desktop::ReadConnectionChoice(OptionsPath()), desktop::ConnectionChoice::kPractice);
  EXPECT_EQ(program_->Source(), desktop::PoolSource::kKeyListServer);
  EXPECT_EQ(program_->Market(), nullptr);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillark V2.03"));

  // Stopped: the same choice saved again is applied at once.
  page->StopButton()->click();
  ASSERT_TRUE(WaitFor([&] { return !page->Busy(); }));
  dialogs_.messages.clear();
  window = open(desktop::ConnectionChoice::kPractice);
  ASSERT_NE(window, nullptr);
  window->SaveButton()->click();
  ASSERT_TRUE(WaitFor([&] { return applied.count() == 2; }));
  EXPECT_TRUE(applied.at(1).at(0).toBool())
      << (dialogs_.messages.empty() ? std::string() : dialogs_.messages[0].text.toStdString());
  EXPECT_EQ(program_->Source(), desktop::PoolSource::kPractice);
  ASSERT_NE(program_->Market(), nullptr);
  const int port = program_->Market()->Port();
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillark V2.03 — 离线练习"));
  EXPECT_EQ(main->Start()->ConnectionLabel()->text(), QStringLiteral("离线练习"));
  main->OnNavEntry(4);
  page->findChild<QPushButton*>(QStringLiteral("SampleShopButton"))->click();
  EXPECT_EQ(page->AddressBox()->text(), QStringLiteral("http://shop1.localhost:%1/").arg(port));
  EXPECT_TRUE(main->Settings()->ConnectionButton()->isEnabled());

  // A run now goes to the market, not to the stalled gateway, and says it is practice first.
  list.Clear();
  ASSERT_GT(CollectShop({}), 0);
  const int before = static_cast<int>(page->Log()->Lines().size());
  sandbox.ClearRequests();
  ASSERT_TRUE(RunInto(dir_.File("applied.csv")));
  EXPECT_GT(program_->Controller()->LastTotals().successCount, 0);
  EXPECT_TRUE(page->Log()->Lines()[before].endsWith(Q(base::GbkToUtf8(desktop::PracticeNotice()))));
  EXPECT_TRUE(sandbox.Requests().empty());

  const long market = program_->Market()->ProcessId();
  program_.reset();
  EXPECT_TRUE(testsupport::ProcessGone(market));
}

}  // namespace
}  // namespace apptest
