// The 开始 page: a text that introduces the program, a small picture link (90x22) that opens
// the customer-service chat page in the default browser and, beside it, where the program's keys
// come from.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace app {

class StartPage : public QWidget {
  Q_OBJECT

 public:
  using UrlOpener = std::function<bool(const QUrl& url)>;

  // supportChatAddress: the [ADDRESS] support_chat value.
  explicit StartPage(const QString& supportChatAddress, QWidget* parent = nullptr);

  // The address changes once the options are read at start-up.
  void SetSupportChatAddress(const QString& address);

  // The credential source in use: "密钥：2 个（本机）", "密钥列表服务器", "离线练习".
  void SetConnectionSummary(const QString& summary);

  // Replaces QDesktopServices::openUrl (tests).
  void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

  QPlainTextEdit* Introduction() const { return text_; }
  QToolButton* ChatLink() const { return link_; }
  QLabel* ConnectionLabel() const { return connection_; }

  // The introduction as shown.
  static QString IntroductionText();
  // The link's picture: a speech bubble and "在线客服" on a blue button face.
  static QImage ChatLinkPicture(qreal ratio = 1.0);

 signals:
  // After the link was used; `opened` is false when no browser could be started.
  void chatLinkActivated(bool opened);

 private:
  void OpenChat();

  QUrl chatAddress_;
  UrlOpener opener_;
  QPlainTextEdit* text_;
  QToolButton* link_;
  QLabel* connection_;
};

}  // namespace app
