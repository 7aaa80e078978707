#pragma once
// "退出程序？": asks before the program ends. "确 定" accepts, "取 消" rejects.

#include <QDialog>

class QPushButton;

namespace app {

class ExitConfirmWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ExitConfirmWindow(QWidget* parent = nullptr);

  QPushButton* ConfirmButton() const { return confirm_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QPushButton* confirm_;
  QPushButton* cancel_;
};

}  // namespace app
