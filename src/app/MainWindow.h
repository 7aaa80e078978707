#pragma once
// "Quillark V2.03" ("Quillark V2.03 — 离线练习" in practice): the navigation bar, the mode banner
// under it and the page control with its four pages 开始, 采集, 配置 and 帮助. The close box only
// hides the window (or minimises it where the desktop has no tray to bring it back from).

#include <QWidget>
#include <string>

#include "desktop/Settings.h"
#include "items/ItemList.h"

class QLabel;
class QTabWidget;

namespace net {
class Client;
}

namespace app {

class CollectPage;
class Dialogs;
class GuiQueue;
class HelpPage;
class NavBar;
class SettingsPage;
class StartPage;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 703;
  static constexpr int kDesignedHeight = 668;
  static constexpr int kHeight = 625;
  static constexpr int kDesignedPageHeight = 469;
  static constexpr int kPageHeight = 466;

  // Everything given must outlive the window.
  MainWindow(items::ItemList& list, desktop::Settings& settings, net::Client& client, GuiQueue& gui,
             std::string optionsPath, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The caption: practice adds to it, nothing else does.
  static QString Title(bool practice);
  void SetPractice(bool practice);
  // The credential source in use, on the 开始 page.
  void SetConnectionSummary(const QString& summary);

  // Start-up steps.
  void SetBannerEntry(int entry);  // the banner picture of entry 1..6
  void SetFinalHeights();          // 625 / 466
  void BuildNavBar();              // the seven entries; entry 1 selected, no handler call
  void SetHelpBrowserHeight(int height);
  void SetAddresses(const QString& helpPage, const QString& supportChat, const QString& sampleShop);
  // Where the close box sends the window: hidden when a tray icon can bring it back, else
  // minimised.
  void SetTrayAvailable(bool available) { trayAvailable_ = available; }

  // The navigation bar's handler: entries 1..7; anything else does nothing.
  void OnNavEntry(int entry);

  NavBar* Bar() const { return navBar_; }
  StartPage* Start() const { return startPage_; }
  CollectPage* Collect() const { return collect_; }
  HelpPage* Help() const { return helpPage_; }
  SettingsPage* Settings() const { return settingsPage_; }
  QTabWidget* Pages() const { return pages_; }
  QLabel* Banner() const { return banner_; }
  QLabel* BannerText() const { return bannerText_; }
  int BannerEntry() const { return bannerEntry_; }

 signals:
  // "退出系统" was picked (the program asks before it ends).
  void exitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SetBannerText(const QString& text);

  NavBar* navBar_;
  QLabel* banner_;
  QLabel* bannerText_;
  int bannerEntry_ = 0;
  QTabWidget* pages_;
  StartPage* startPage_;
  CollectPage* collect_;
  SettingsPage* settingsPage_;
  HelpPage* helpPage_;
  bool trayAvailable_ = false;
};

}  // namespace app
