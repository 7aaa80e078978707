#pragma once
// The desktop program: the process-wide objects (network client, settings, item list, credential
// pool), the windows, and the start-up sequence that runs behind the splash window.
//
// The credential pool comes from the source the connection choice resolves to: the user's own
// keys (read from the key file, no network), the key list of the key-list server, or the practice
// market (started as a child of the program, then its key list). With nothing configured, or a key
// file that cannot be used, the connection window opens after the splash; after 保存 the start-up
// goes on with the chosen source. Every step that waits (the key list, the practice market) runs
// off the GUI thread and goes on when its outcome comes back to it.

#include <QObject>
#include <chrono>
#include <memory>
#include <string>

#include "app/bridge/GuiQueue.h"
#include "app/look/Skin.h"
#include "desktop/Connection.h"
#include "desktop/Settings.h"
#include "items/ItemList.h"
#include "net/Client.h"
#include "platform_api/CredentialPool.h"

namespace collect {
class Collector;
}
namespace desktop {
class PracticeMarket;
}
namespace run {
class RunController;
}

namespace app {

class ConnectionWindow;
class Dialogs;
class MainWindow;
class SplashWindow;
class TrayIcon;

struct ProgramOptions {
  std::string optionsPath;                     // the options file (UTF-8)
  std::string packageDirectory;                // where the default package file goes
  std::chrono::milliseconds splashPause{300};  // the splash's last look before the window
  bool restrictToFirstProcessor = true;
  // quillark --practice: the practice market for this run, whatever the connection choice is
  // (nothing of it is saved).
  bool practice = false;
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

  // "连接设置…" of the settings page: the connection window over the main window. Its saved
  // choice is kept for later starts and, when no collection or run is in progress, replaces the
  // pool and the addresses the engines use at once (once the new pool has been loaded); otherwise
  // a message says it takes effect at the next start.
  void OpenConnectionSettings();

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
  // The connection window while it is open; null otherwise.
  ConnectionWindow* Connection() const { return connection_.get(); }
  // The practice market while the program uses (or is starting) it; null otherwise.
  desktop::PracticeMarket* Market() const { return market_.get(); }
  // Where the pool in use came from (kNothing until start-up has loaded one).
  desktop::PoolSource Source() const { return plan_.source; }

 signals:
  // The main window is shown; the program is ready.
  void startUpFinished();
  // The program is to end with this exit code (a failed start-up, or the user confirmed).
  void exitRequested(int code);
  // A choice saved from the settings page was put to use at once (true) or kept for the next
  // start (false); a message box has said which.
  void connectionApplied(bool applied);

 private:
  // When a pool is loaded: during start-up, after the first start's connection window, or for a
  // choice saved from the settings page while the program runs.
  enum class Phase { kStartUp, kAfterFirstChoice, kRunning };
  // A source's outcome: the pool and the addresses that go with it, or why there is no pool.
  struct Loaded {
    desktop::ConnectionPlan plan;
    platform_api::CredentialPool pool;
    net::Addresses addresses;
    std::string failure;         // GBK
    bool marketStarted = false;  // practice: the market runs (a failure is its key list's)
  };

  void ChooseSource();
  void LoadSource(desktop::ConnectionPlan plan, Phase phase);
  void LoadKeyList(const std::string& configServer, Loaded loaded, Phase phase, int generation);
  void OnSourceLoaded(int generation, Phase phase, Loaded loaded);
  void OnStartUpSourceFailed(Phase phase, const Loaded& loaded);
  void ApplySource(Loaded loaded);
  void OpenConnectionWindow(bool firstStart);
  void OnConnectionSaved();
  void OnConnectionLeft();
  void CloseConnectionWindow();
  void FinishLoading(Loaded loaded);
  void MakeEngines();
  void ShowSource();
  void FinishStartUp();

  const ProgramOptions options_;
  Dialogs& dialogs_;
  GuiQueue gui_;  // the one way from core threads to the widgets
  net::Client client_;
  Skin skin_;  // the program's look; destroyed after the windows
  desktop::Settings settings_;
  items::ItemList list_;
  platform_api::CredentialPool pool_;
  desktop::ConnectionPlan plan_;  // the source in use
  net::Addresses configured_;     // as the options file has them (practice changes them in use)
  int generation_ = 0;            // of the latest source load; older outcomes are dropped
  std::unique_ptr<desktop::PracticeMarket> market_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<collect::Collector> collector_;
  std::unique_ptr<run::RunController> controller_;
  std::unique_ptr<ConnectionWindow> connection_;
  std::unique_ptr<ConnectionWindow> closedConnection_;  // until its signal has returned
  bool startedUp_ = false;
};

}  // namespace app
