#pragma once
// The 开始 page: what the tool does and how to use it, and a link to the support chat.

#include <QWidget>

class QPushButton;

namespace app {

class StartPage : public QWidget {
  Q_OBJECT

 public:
  explicit StartPage(QWidget* parent = nullptr);
  void SetSupportChatAddress(const QString& address) { supportChat_ = address; }

 private:
  QString supportChat_;
};

}  // namespace app
