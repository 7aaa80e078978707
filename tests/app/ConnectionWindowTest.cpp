// "Quillark 连接设置" on its own, against the sandbox as gateway and key-list server: 检测 of a key
// pair shows "密钥可用" or the gateway's own text and of a server the size of its key list, all
// without blocking the window and without writing anything; 保存 writes the chosen way, refuses
// what cannot be kept with a message and loses nothing.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "app/bridge/GuiQueue.h"
#include "app/windows/ConnectionWindow.h"
#include "desktop/Connection.h"
#include "desktop/KeyFile.h"
#include "desktop/Settings.h"
#include "net/Client.h"
#include "sandbox/Catalogue.h"

namespace apptest {
namespace {

using Purpose = app::ConnectionWindow::Purpose;

class ConnectionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { sandbox_ = std::make_unique<testsupport::SandboxProcess>(); }

  // A window over the options file in the test's folder, the sandbox as gateway.
  std::unique_ptr<app::ConnectionWindow> Open(Purpose purpose = Purpose::kSettings) {
    auto window = std::make_unique<app::ConnectionWindow>(
        purpose, OptionsPath(), "127.0.0.1:" + std::to_string(sandbox_->Port()), client_, gui_,
        dialogs_);
    window->show();
    return window;
  }
  std::string OptionsPath() const { return dir_.File("options.ini"); }
  std::string KeyFile() const { return desktop::KeyFilePath(OptionsPath()); }

  // Types a pair into the boxes.
  static void Type(app::ConnectionWindow& window, const std::string& key,
                   const std::string& secret) {
    window.AppKeyBox()->setText(Q(key));
    window.AppSecretBox()->setText(Q(secret));
  }
  // Presses 检测 and waits for its outcome, checking that the window turned meanwhile.
  static QString CheckAndWait(QPushButton* button, QLabel* text) {
    button->click();
    EXPECT_FALSE(button->isEnabled());  // the check runs; the window does not wait for it
    if (!WaitFor([&] { return button->isEnabled(); })) return QStringLiteral("(no outcome)");
    return text->text();
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::SandboxProcess> sandbox_;
  net::Client client_;
  app::GuiQueue gui_;
  FakeDialogs dialogs_;
};

TEST_F(ConnectionWindowTest, KeyCheckShowsUsableOrTheGatewaysOwnTextAndSavesNothing) {
  const sandbox::Credential good = sandbox::TheCatalogue().credentials[0];
  const sandbox::Credential unknown = sandbox::TheCatalogue().badCredential;
  struct Case {
    std::string key;
    std::string secret;
    QString shown;
  };
  const Case cases[] = {
      {good.appKey, good.appSecret, QStringLiteral("密钥可用")},
      {good.appKey, "Wr0ngSecr3", QStringLiteral("Request signature is invalid")},
      {unknown.appKey, unknown.appSecret, Q("App key is not allowed: " + unknown.appKey)},
      // Spaces around a pair as pasted do not count.
      {" " + good.appKey + " ", good.appSecret + "\t", QStringLiteral("密钥可用")},
  };
  auto window = Open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillark 连接设置"));
  EXPECT_EQ(window->AppSecretBox()->echoMode(), QLineEdit::Password);
  for (const Case& c : cases) {
    Type(*window, c.key, c.secret);
    EXPECT_EQ(CheckAndWait(window->KeyCheckButton(), window->KeyCheckText()), c.shown)
        << c.key << " / " << c.secret;
  }

  // The pair in the list, masked, checked once it is selected and the boxes are empty.
  Type(*window, good.appKey, good.appSecret);
  window->AddButton()->click();
  EXPECT_TRUE(window->AppKeyBox()->text().isEmpty());
  EXPECT_TRUE(window->AppSecretBox()->text().isEmpty());
  ASSERT_EQ(window->KeyTable()->rowCount(), 1);
  EXPECT_EQ(window->KeyTable()->item(0, 0)->text(), Q(good.appKey));
  EXPECT_EQ(window->KeyTable()->item(0, 1)->text(), Q(desktop::MaskedSecret(good.appSecret)));
  window->KeyTable()->selectRow(0);
  EXPECT_EQ(CheckAndWait(window->KeyCheckButton(), window->KeyCheckText()),
            QStringLiteral("密钥可用"));
  // A product the gateway does not have is its own answer too.
  window->OfferIdBox()->setText(QStringLiteral("123"));
  EXPECT_EQ(CheckAndWait(window->KeyCheckButton(), window->KeyCheckText()),
            QStringLiteral("Offer does not exist: 123"));

  // The gateway saw the pair's key and never its secret.
  bool signedWithKey = false;
  for (const testsupport::LoggedRequest& request : sandbox_->Requests()) {
    signedWithKey |= request.target.find("/offer.get/" + good.appKey) != std::string::npos;
    EXPECT_EQ(request.target.find(good.appSecret), std::string::npos) << request.target;
  }
  EXPECT_TRUE(signedWithKey);
  EXPECT_TRUE(dialogs_.messages.empty());
  // Nothing saved before 保存.
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(KeyFile())));
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(OptionsPath())));

  // Leaving writes nothing either.
  QSignalSpy left(window.get(), &app::ConnectionWindow::left);
  window->LeaveButton()->click();
  EXPECT_EQ(left.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(KeyFile())));
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(OptionsPath())));
}

TEST_F(ConnectionWindowTest, ServerCheckSaysHowManyKeysTheListHoldsOrThatItFailed) {
  int deadPort = 0;
  {
    testsupport::SandboxProcess gone;
    deadPort = gone.Port();
  }
  auto window = Open();
  window->ServerWay()->click();
  window->ServerBox()->setText(Q(sandbox_->BaseUrl()));
  EXPECT_EQ(
      CheckAndWait(window->ServerCheckButton(), window->ServerCheckText()),
      QStringLiteral("密钥列表中有 %1 个密钥").arg(sandbox::TheCatalogue().credentials.size()));
  window->ServerBox()->setText(QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
  EXPECT_TRUE(CheckAndWait(window->ServerCheckButton(), window->ServerCheckText())
                  .startsWith(QStringLiteral("密钥列表加载失败：")));
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(OptionsPath())));
}

TEST_F(ConnectionWindowTest, SaveWritesTheChosenWay) {
  const sandbox::Credential first = sandbox::TheCatalogue().credentials[0];
  const sandbox::Credential second = sandbox::TheCatalogue().credentials[1];
  {
    // Own keys: the listed pair and the one still in the boxes, in that order.
    auto window = Open(Purpose::kFirstStart);
    EXPECT_TRUE(window->KeysWay()->isChecked());  // nothing configured
    EXPECT_EQ(window->LeaveButton()->text(), QStringLiteral("退出"));
    Type(*window, first.appKey, first.appSecret);
    window->AddButton()->click();
    Type(*window, second.appKey, second.appSecret);
    QSignalSpy saved(window.get(), &app::ConnectionWindow::saved);
    window->SaveButton()->click();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_FALSE(window->isVisible());
  }
  const desktop::KeyFileResult keys = desktop::ReadKeyFile(KeyFile());
  ASSERT_EQ(keys.status, desktop::KeyFileStatus::kOk) << keys.message;
  ASSERT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(keys.keys[0].appKey, first.appKey);
  EXPECT_EQ(keys.keys[0].appSecret, first.appSecret);
  EXPECT_EQ(keys.keys[1].appKey, second.appKey);
  EXPECT_EQ(desktop::ReadConnectionChoice(OptionsPath()), desktop::ConnectionChoice::kOwnKeys);
  // No secret in the options file.
  const std::string options = testsupport::ReadBytes(OptionsPath());
  EXPECT_EQ(options.find(first.appSecret), std::string::npos);
  EXPECT_EQ(options.find(second.appSecret), std::string::npos);

  {
    // Opened again: the kept keys listed, masked; 删除 takes one off the list only.
    auto window = Open();
    EXPECT_TRUE(window->KeysWay()->isChecked());
    EXPECT_EQ(window->LeaveButton()->text(), QStringLiteral("取消"));
    ASSERT_EQ(window->KeyTable()->rowCount(), 2);
    EXPECT_EQ(window->KeyTable()->item(1, 1)->text(), Q(desktop::MaskedSecret(second.appSecret)));
    window->KeyTable()->selectRow(0);
    window->RemoveButton()->click();
    ASSERT_EQ(window->Keys().size(), 1u);
    EXPECT_EQ(window->Keys()[0].appKey, second.appKey);
    EXPECT_EQ(desktop::ReadKeyFile(KeyFile()).keys.size(), 2u);

    // The key-list server instead: its address into the options, the keys stay in their file.
    window->ServerWay()->click();
    window->ServerBox()->setText(Q(" " + sandbox_->BaseUrl() + " "));
    QSignalSpy saved(window.get(), &app::ConnectionWindow::saved);
    window->SaveButton()->click();
    ASSERT_EQ(saved.count(), 1);
  }
  EXPECT_EQ(desktop::ReadConnectionChoice(OptionsPath()),
            desktop::ConnectionChoice::kKeyListServer);
  EXPECT_EQ(desktop::ReadAddresses(OptionsPath()).configServer, sandbox_->BaseUrl());
  EXPECT_EQ(desktop::ReadKeyFile(KeyFile()).keys.size(), 2u);

  {
    auto window = Open();
    EXPECT_TRUE(window->ServerWay()->isChecked());
    EXPECT_EQ(window->ServerBox()->text(), Q(sandbox_->BaseUrl()));
    window->PracticeWay()->click();
    window->SaveButton()->click();
  }
  EXPECT_EQ(desktop::ReadConnectionChoice(OptionsPath()), desktop::ConnectionChoice::kPractice);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// What 保存 cannot keep is said in a message box; the window stays open with everything typed and
// listed, and no file changes.
TEST_F(ConnectionWindowTest, SaveRefusesWhatCannotBeKeptAndLosesNothing) {
  const sandbox::Credential good = sandbox::TheCatalogue().credentials[0];
  auto window = Open(Purpose::kFirstStart);
  QSignalSpy saved(window.get(), &app::ConnectionWindow::saved);
  auto refused = [&](const char* what) {
    EXPECT_EQ(saved.count(), 0) << what;
    EXPECT_TRUE(window->isVisible()) << what;
    ASSERT_EQ(dialogs_.messages.size(), 1u) << what;
    EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("提示")) << what;
    EXPECT_FALSE(dialogs_.messages[0].text.isEmpty()) << what;
    dialogs_.messages.clear();
    EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(OptionsPath()))) << what;
  };

  window->SaveButton()->click();
  refused("no pair");
  Type(*window, good.appKey, "");
  window->SaveButton()->click();
  refused("an empty secret");
  EXPECT_EQ(window->AppKeyBox()->text(), Q(good.appKey));
  Type(*window, "", good.appSecret);
  window->AddButton()->click();
  refused("an empty key");
  EXPECT_EQ(window->AppSecretBox()->text(), Q(good.appSecret));
  window->ServerWay()->click();
  window->ServerBox()->setText(QStringLiteral("  "));
  window->SaveButton()->click();
  refused("no server address");

  // The key file cannot be written (a folder stands where it goes): its message, the pair kept.
  std::filesystem::create_directories(testsupport::FsPath(KeyFile()));
  window.reset();
  window = Open(Purpose::kFirstStart);
  QSignalSpy savedAgain(window.get(), &app::ConnectionWindow::saved);
  Type(*window, good.appKey, good.appSecret);
  window->SaveButton()->click();
  EXPECT_EQ(savedAgain.count(), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("keys.ini")))
      << dialogs_.messages[0].text.toStdString();
  EXPECT_EQ(window->Keys().size(), 1u);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(std::filesystem::is_directory(testsupport::FsPath(KeyFile())));
  EXPECT_FALSE(std::filesystem::exists(testsupport::FsPath(OptionsPath())));
}

}  // namespace
}  // namespace apptest
