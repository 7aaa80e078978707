#pragma once
// The desktop program: the process-wide objects (network client, settings, item list, credential
// pool), the windows, and the start-up sequence that runs behind the splash window. The key list is
// fetched asynchronously; the sequence goes on when its outcome comes back to the GUI thread.

#include <QObject>
#include <chrono>
#include <memory>
#include <string>

#include "app/bridge/GuiQueue.h"
#include "app/look/Skin.h"
#include "desktop/Settings.h"
#include "items/ItemList.h"
#include "net/Client.h"
#include "platform_api/CredentialPool.h"

namespace collect {
class Collector;
}
namespace run {
class RunController;
}

namespace app {

class Dialogs;
class MainWindow;
class SplashWindow;
class TrayIcon;

struct ProgramOptions {
  std::string optionsPath;                     // the options file (UTF-8)
  std::string packageDirectory;                // where the default package file goes
  std::chrono::milliseconds splashPause{300};  // the splash's last look before the window
  bool restrictToFirstProcessor = true;
};

class Program : public QObject {
  Q_OBJECT

 public:
  // `dialogs` must outlive the program.
  Program(ProgramOptions options, Dialogs& dialogs, QObject* parent = nullptr);
  // Stops collections and runs in progress and waits for them: the network client is shut down
  // with a deadline of kShutdownLimit, so that requests stalled at a server end at once, and the
  // threads then leave within moments.
  ~Program() override;

  static constexpr std::chrono::milliseconds kShutdownLimit{1000};

  // Shows the splash window and starts the sequence; returns at once.
  void Start();

  // "退出程序" / "退出系统": asks, and on "确 定" requests the exit.
  void AskToExit();

  bool StartedUp() const { return startedUp_; }
  MainWindow* Window() const { return window_.get(); }
  SplashWindow* Splash() const { return splash_.get(); }
  TrayIcon* Tray() const { return tray_.get(); }
  collect::Collector* Collector() const { return collector_.get(); }
  run::RunController* Controller() const { return controller_.get(); }
  net::Client& Client() { return client_; }
  desktop::Settings& Settings() { return settings_; }
  items::ItemList& List() { return list_; }
  const platform_api::CredentialPool& Pool() const { return pool_; }

 signals:
  // The main window is shown; the program is ready.
  void startUpFinished();
  // The program is to end with this exit code (a failed start-up, or the user confirmed).
  void exitRequested(int code);

 private:
  void LoadKeyList();
  void OnKeyListLoaded(platform_api::CredentialPool pool);
  void FinishStartUp();

  const ProgramOptions options_;
  Dialogs& dialogs_;
  GuiQueue gui_;  // the one way from core threads to the widgets
  net::Client client_;
  Skin skin_;  // the program's look; destroyed after the windows
  desktop::Settings settings_;
  items::ItemList list_;
  platform_api::CredentialPool pool_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<collect::Collector> collector_;
  std::unique_ptr<run::RunController> controller_;
  bool startedUp_ = false;
};

}  // namespace app
