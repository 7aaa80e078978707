/*
 * Builds the modal "退出程序？" dialog with fixed pixel geometry: a question icon, the question text
 * and two buttons wired straight to QDialog's accept and reject, so exec() gives Accepted only
 * after "确 定".
 */
#include "app/windows/ExitConfirmWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/look/Accessible.h"

namespace app {

ExitConfirmWindow::ExitConfirmWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("退出程序？"));
  NameWindow(this, QStringLiteral("ExitConfirmWindow"));
  setFixedSize(273, 163);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setGeometry(24, 30, 32, 32);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

  auto* text = new QLabel(QStringLiteral("你是否确定退出程序！"), this);
  text->setGeometry(72, 34, 180, 24);
  Name(text, QStringLiteral("ExitQuestion"));

  confirm_ = new QPushButton(QStringLiteral("确 定"), this);
  confirm_->setGeometry(48, 104, 75, 28);
  // As the default button it is pressed by Enter, so Enter confirms the exit.
  confirm_->setDefault(true);
  Name(confirm_, QStringLiteral("确 定"));
  cancel_ = new QPushButton(QStringLiteral("取 消"), this);
  cancel_->setGeometry(150, 104, 75, 28);
  Name(cancel_, QStringLiteral("取 消"));

  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
  // Escape and the close box reject too, just as "取 消" does.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace app
