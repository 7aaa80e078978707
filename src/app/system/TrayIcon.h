#pragma once
// The program's icon in the notification area, for the whole life of the program: a double click
// brings the main window back (also from minimised), the context menu "系统菜单" offers
// "退出程序". The icon goes away when this object is destroyed.

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace app {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // `window` must outlive the icon.
  explicit TrayIcon(QWidget* window, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Puts the icon into the notification area with the tip; a second call only replaces the tip.
  void Install(const QString& tip);
  bool Installed() const { return installed_; }
  // Whether the desktop shows tray icons at all.
  static bool Available();

  QMenu* Menu() const { return menu_; }
  QSystemTrayIcon* Icon() const { return icon_; }

  // What the icon reports: a double click restores the window; other clicks do nothing (the
  // context menu opens by itself).
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

 signals:
  // "退出程序" from the menu.
  void exitRequested();

 private:
  QWidget* window_;
  QSystemTrayIcon* icon_;
  QMenu* menu_;
  bool installed_ = false;
};

}  // namespace app
