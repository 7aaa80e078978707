#pragma once
// "Quillark 连接设置": where the credential pool comes from, chosen in one of three ways.
//   「使用我的开放平台密钥」: pairs of app key and app secret kept in the key file beside the
//     options file (secrets masked on screen); 检测 signs one product request with a pair.
//   「使用密钥列表服务器」: the key-list server's address (config_server); 检测 loads its key list.
//   「离线练习」: the practice market on this machine.
// Nothing is written until 保存, which writes the keys into the key file, the address into the
// options and the choice into [CONNECTION], then reports `saved`. The other button is 退出 on a
// first start (the program ends) and 取消 when opened from the settings page (nothing changes).
// The checks run off the GUI thread; their outcome comes back through the GUI queue, and a check
// still running when the window goes is cancelled.

#include <QWidget>
#include <stop_token>
#include <string>

#include "desktop/Connection.h"
#include "platform_api/CredentialPool.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace net {
class Client;
}

namespace app {

class Dialogs;
class GuiQueue;

class ConnectionWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Purpose {
    kFirstStart,  // nothing configured yet: the other button is 退出
    kSettings,    // from the settings page: the other button is 取消
  };

  // `optionsPath` (UTF-8) names the options file and, beside it, the key file. `openApiHost` is the
  // configured gateway (host[:port]) the key check asks. `client`, `gui` and `dialogs` must
  // outlive the window.
  ConnectionWindow(Purpose purpose, std::string optionsPath, std::string openApiHost,
                   net::Client& client, GuiQueue& gui, Dialogs& dialogs, QWidget* parent = nullptr);
  // Cancels the checks still running; their outcome is dropped.
  ~ConnectionWindow() override;

  static QString Title() { return QStringLiteral("Quillark 连接设置"); }

  // The buttons' handlers, public so that tests drive them as a click does.
  void AddKey();       // 添加: the pair in the boxes into the list (or its new secret in place)
  void RemoveKey();    // 删除: the selected pair
  void CheckKey();     // 检测 of the key page
  void CheckServer();  // 检测 of the server page
  void Save();         // 保存
  void Leave();        // 退出 / 取消

  // The way chosen on screen.
  desktop::ConnectionChoice Chosen() const;
  void Choose(desktop::ConnectionChoice choice);
  // The pairs as listed (not saved before 保存).
  const platform_api::CredentialPool& Keys() const { return keys_; }
  Purpose WindowPurpose() const { return purpose_; }

  QRadioButton* KeysWay() const { return keysWay_; }
  QRadioButton* ServerWay() const { return serverWay_; }
  QRadioButton* PracticeWay() const { return practiceWay_; }
  QLineEdit* AppKeyBox() const { return appKey_; }
  QLineEdit* AppSecretBox() const { return appSecret_; }
  QLineEdit* OfferIdBox() const { return offerId_; }
  QTableWidget* KeyTable() const { return table_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* KeyCheckButton() const { return checkKey_; }
  QLabel* KeyCheckText() const { return keyStatus_; }
  QLineEdit* ServerBox() const { return server_; }
  QPushButton* ServerCheckButton() const { return checkServer_; }
  QLabel* ServerCheckText() const { return serverStatus_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* LeaveButton() const { return leave_; }

 signals:
  // 保存 wrote the choice (and its keys or address); the window has closed.
  void saved(desktop::ConnectionChoice choice);
  // 退出 / 取消 or the close box: nothing was written; the window has closed.
  void left();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildKeysPage();
  QWidget* BuildServerPage();
  QWidget* BuildPracticePage();
  void ShowKeys();
  // The pair in the boxes when both hold text; nothing when both are empty. A pair that cannot be
  // kept is reported in a message box and gives false.
  bool TypedPair(platform_api::ApiCredential& credential, bool& typed);
  bool SaveKeys();
  bool SaveServer();
  void ShowMessage(const QString& text);

  const Purpose purpose_;
  const std::string optionsPath_;
  const std::string openApiHost_;
  net::Client& client_;
  GuiQueue& gui_;
  Dialogs& dialogs_;
  std::stop_source stop_;  // of the checks; requested when the window goes

  platform_api::CredentialPool keys_;
  // Why the key file cannot be used (GBK); empty when it can. Keys are not written over it.
  std::string keyFileProblem_;
  bool done_ = false;  // saved or left: the close box adds nothing

  QButtonGroup* ways_;
  QRadioButton* keysWay_;
  QRadioButton* serverWay_;
  QRadioButton* practiceWay_;
  QStackedWidget* pages_;
  QLineEdit* appKey_;
  QLineEdit* appSecret_;
  QLineEdit* offerId_;
  QTableWidget* table_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* checkKey_;
  QLabel* keyStatus_;
  QLineEdit* server_;
  QPushButton* checkServer_;
  QLabel* serverStatus_;
  QPushButton* save_;
  QPushButton* leave_;
};

}  // namespace app
