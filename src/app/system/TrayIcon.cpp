/*
 * Wraps a QSystemTrayIcon: its one menu entry forwards to exitRequested, and a double click
 * restores the window. The icon appears only after Install.
 */
#include "app/system/TrayIcon.h"

#include <QMenu>
#include <QWidget>

#include "app/look/Accessible.h"

namespace app {

TrayIcon::TrayIcon(QWidget* window, QObject* parent)
    : QObject(parent), window_(window), icon_(new QSystemTrayIcon(this)) {
  // The menu has no parent, which is why the destructor deletes it.
  menu_ = new QMenu(QStringLiteral("系统菜单"));
  Name(menu_, QStringLiteral("系统菜单"));
  menu_->addAction(QStringLiteral("退出程序"), this, &TrayIcon::exitRequested);
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

TrayIcon::~TrayIcon() {
  // Removed at once, so that no stale icon stays behind the ended program.
  icon_->hide();
  delete menu_;
}

void TrayIcon::Install(const QString& tip) {
  // The tip is cut to 127 characters. It is updated on every call, even after the icon is shown.
  icon_->setToolTip(tip.left(127));
  if (installed_) return;
  icon_->setIcon(window_->windowIcon());
  icon_->show();
  installed_ = true;
}

bool TrayIcon::Available() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::DoubleClick) return;
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

}  // namespace app
