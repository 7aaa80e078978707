#include "app/Program.h"

#include <QPushButton>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/bridge/Dialogs.h"
#include "app/bridge/GbkText.h"
#include "app/bridge/PackagePath.h"
#include "app/look/NavBar.h"
#include "app/look/SkinSliders.h"
#include "app/pages/CollectPage.h"
#include "app/pages/CollectPresenter.h"
#include "app/pages/HelpPage.h"
#include "app/pages/SettingsPage.h"
#include "app/system/MemoryTrimmer.h"
#include "app/system/ProcessAffinity.h"
#include "app/system/TrayIcon.h"
#include "app/windows/ConnectionWindow.h"
#include "app/windows/SplashWindow.h"
#include "base/Time.h"
#include "collect/AddToList.h"
#include "desktop/PracticeMarket.h"
#include "run/RunController.h"

namespace app {
namespace {

QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

}  // namespace

Program::Program(ProgramOptions options, Dialogs& dialogs, QObject* parent)
    : QObject(parent), options_(std::move(options)), dialogs_(dialogs) {
  window_ =
      std::make_unique<MainWindow>(list_, settings_, client_, gui_, options_.optionsPath, dialogs_);
  splash_ = std::make_unique<SplashWindow>();
  tray_ = std::make_unique<TrayIcon>(window_.get());
  // The colour sliders (outside the visible area at the designed width) and the memory trimming,
  // which starts once the window is first shown; both belong to the window.
  new SkinSliders(skin_, window_.get());
  new MemoryTrimmer(window_.get());
  connect(window_.get(), &MainWindow::exitRequested, this, &Program::AskToExit);
  connect(tray_.get(), &TrayIcon::exitRequested, this, &Program::AskToExit);
  connect(window_->Settings(), &SettingsPage::connectionSettingsRequested, this,
          &Program::OpenConnectionSettings);
}

Program::~Program() {
  connection_.reset();
  closedConnection_.reset();
  window_->Collect()->Presenter()->SetEngines(nullptr, nullptr);
  // Stop first, then cancel every request (a stalled server would otherwise hold a worker for the
  // whole time-out); the workers and scanners then leave at their next step and are joined. Their
  // events still queued for the window are dropped with the queue.
  if (collector_) collector_->Stop();
  if (controller_) controller_->StopRun();
  client_.Shutdown(kShutdownLimit);
  controller_.reset();
  collector_.reset();
  // Nothing asks the practice market any more: it ends with the program.
  market_.reset();
}

void Program::Start() {
  // The built-in addresses and the time-out are needed before the options page is filled: the
  // pool may come from the configuration server.
  const desktop::IniDocument options = desktop::IniDocument::Read(options_.optionsPath);
  configured_ = desktop::ReadAddresses(options);
  settings_.addresses = configured_;
  settings_.timeoutSeconds = desktop::ReadTimeoutSeconds(options);
  settings_.caFile = desktop::ReadCaFile(options);
  client_.SetTimeoutSeconds(settings_.timeoutSeconds);
  client_.SetCaFile(settings_.caFile);

  // The skin first; when it cannot be applied the program keeps the plain look and says nothing.
  if (skin_.Attach()) skin_.ApplyStartupShift();
  splash_->show();
  splash_->SetProgressText(QStringLiteral("正在连接服务器--"));
  // Let the splash paint before the next steps.
  QTimer::singleShot(0, this, &Program::ChooseSource);
}

void Program::ChooseSource() {
  window_->hide();
  window_->SetHelpBrowserHeight(440);
  splash_->SetProgressText(QStringLiteral("正在加载预定信息--"));
  splash_->SetProgress(65);

  desktop::ConnectionPlan plan;
  if (options_.practice) {
    plan.source = desktop::PoolSource::kPractice;
  } else {
    plan = desktop::ResolveConnection(options_.optionsPath, configured_,
                                      desktop::PracticeChoice::kAllowed);
  }
  LoadSource(std::move(plan), Phase::kStartUp);
}

void Program::LoadSource(desktop::ConnectionPlan plan, Phase phase) {
  const int generation = ++generation_;
  Loaded loaded;
  loaded.addresses = configured_;
  switch (plan.source) {
    case desktop::PoolSource::kOwnKeys:
      // The key file was read already: no network.
      loaded.pool = plan.keys;
      loaded.plan = std::move(plan);
      OnSourceLoaded(generation, phase, std::move(loaded));
      return;
    case desktop::PoolSource::kKeyListServer: {
      const std::string server = plan.configServer;
      loaded.plan = std::move(plan);
      LoadKeyList(server, std::move(loaded), phase, generation);
      return;
    }
    case desktop::PoolSource::kPractice: {
      loaded.plan = std::move(plan);
      // The running market again when practice goes on; otherwise a new one. It is started on
      // this thread, so that it ends with the program.
      if (!market_) market_ = std::make_unique<desktop::PracticeMarket>();
      if (phase != Phase::kRunning) {
        splash_->SetProgressText(QStringLiteral("正在启动练习市场--"));
      }
      market_->StartAsync(
          gui_.ExecutorFor(this),
          [this, generation, phase, loaded = std::move(loaded)](desktop::PracticeStart started) {
            if (generation != generation_) return;
            Loaded next = loaded;
            if (!started.started) {
              next.failure = started.message;
              OnSourceLoaded(generation, phase, std::move(next));
              return;
            }
            next.marketStarted = true;
            next.addresses = desktop::PracticeAddresses(configured_, started.port);
            if (phase != Phase::kRunning) {
              splash_->SetProgressText(QStringLiteral("正在加载预定信息--"));
            }
            const std::string server = next.addresses.configServer;
            LoadKeyList(server, std::move(next), phase, generation);
          });
      return;
    }
    case desktop::PoolSource::kNothing:
    case desktop::PoolSource::kKeyFileError:
      loaded.failure = plan.message;
      loaded.plan = std::move(plan);
      OnSourceLoaded(generation, phase, std::move(loaded));
      return;
  }
}

void Program::LoadKeyList(const std::string& configServer, Loaded loaded, Phase phase,
                          int generation) {
  // The fetch returns at once; its outcome comes back to the GUI thread.
  client_.Fetch(
      platform_api::KeyListRequest(configServer),
      [this, loaded = std::move(loaded), phase, generation](const net::FetchResult& answer) {
        Loaded next = loaded;
        next.pool = platform_api::PoolFromAnswer(answer, &next.failure);
        OnSourceLoaded(generation, phase, std::move(next));
      },
      gui_.ExecutorFor(this));
}

void Program::OnSourceLoaded(int generation, Phase phase, Loaded loaded) {
  if (generation != generation_) return;  // a later choice replaced this one
  if (phase == Phase::kRunning) {
    ApplySource(std::move(loaded));
  } else if (loaded.pool.empty()) {
    OnStartUpSourceFailed(phase, loaded);
  } else {
    FinishLoading(std::move(loaded));
  }
}

void Program::OnStartUpSourceFailed(Phase phase, const Loaded& loaded) {
  QString message;
  switch (loaded.plan.source) {
    case desktop::PoolSource::kKeyListServer:
      if (phase == Phase::kStartUp) {
        // A configured key-list server that gives no key ends the program.
        const QString text = QStringLiteral("预定信息 加载失败，请重新启动--");
        splash_->SetProgressText(text);
        dialogs_.ShowMessage(text, QStringLiteral("提示"));
        splash_->close();
        emit exitRequested(0);
        return;
      }
      // Just chosen in the connection window: the user may correct it there.
      message = QStringLiteral("密钥列表加载失败：") + FromGbk(loaded.failure);
      break;
    case desktop::PoolSource::kPractice:
      market_.reset();
      message = loaded.marketStarted
                    ? QStringLiteral("练习市场的密钥列表加载失败：") + FromGbk(loaded.failure)
                    : FromGbk(loaded.failure);  // why the market did not start
      break;
    case desktop::PoolSource::kOwnKeys:
    case desktop::PoolSource::kKeyFileError:
      message = FromGbk(loaded.failure);
      break;
    case desktop::PoolSource::kNothing:
      break;  // a first start: the window says what to do
  }
  if (!message.isEmpty()) dialogs_.ShowMessage(message, QStringLiteral("提示"));
  splash_->close();
  OpenConnectionWindow(true);
}

void Program::FinishLoading(Loaded loaded) {
  pool_ = std::move(loaded.pool);
  plan_ = std::move(loaded.plan);

  window_->SetBannerEntry(1);
  window_->Collect()->SetSavePath(
      DefaultPackagePath(Q(options_.packageDirectory), base::UnixSecondsNow()));
  window_->SetFinalHeights();
  splash_->SetProgress(85);

  window_->BuildNavBar();
  window_->Settings()->Load();
  // The options as read; in practice the addresses in use point at the market instead.
  configured_ = settings_.addresses;
  if (plan_.source == desktop::PoolSource::kPractice) settings_.addresses = loaded.addresses;
  client_.SetTimeoutSeconds(settings_.timeoutSeconds);
  client_.SetCaFile(settings_.caFile);
  ShowSource();
  window_->Help()->Home();  // fetched on a worker thread; the shipped page when it cannot be

  MakeEngines();

  tray_->Install(window_->windowTitle());
  window_->SetTrayAvailable(TrayIcon::Available());

  splash_->SetProgress(100);
  QTimer::singleShot(options_.splashPause, this, &Program::FinishStartUp);
}

void Program::MakeEngines() {
  // Both report to the collection page's presenter, posted to the GUI thread.
  CollectPresenter* presenter = window_->Collect()->Presenter();
  const net::Addresses& addresses = settings_.addresses;
  collector_ = std::make_unique<collect::Collector>(list_, addresses, client_, presenter,
                                                    presenter->Executor());
  controller_ = std::make_unique<run::RunController>(
      client_, pool_, settings_, addresses.openApiHost, presenter, presenter->Executor());
  // A practice run's package holds sample data only, and its log says so first.
  if (plan_.source == desktop::PoolSource::kPractice) {
    controller_->SetFirstLogLine(desktop::PracticeNotice());
  } else if (plan_.source == desktop::PoolSource::kKeyListServer) {
    // The key list carries secrets: plain http to another machine is said in every run's log.
    const std::string warning = platform_api::KeyListInClearWarning(plan_.configServer);
    if (!warning.empty()) controller_->SetFirstLogLine(warning);
  }
  presenter->SetEngines(collector_.get(), controller_.get());
}

void Program::ShowSource() {
  const net::Addresses& addresses = settings_.addresses;
  // Without a support address of its own the link opens the shipped help in the browser.
  const QString support = addresses.supportChat.empty()
                              ? HelpPage::ShippedHelpFile(Q(desktop::ProgramDirectory())).toString()
                              : Q(addresses.supportChat);
  window_->SetAddresses(Q(addresses.helpPage), support, Q(addresses.sampleShop));
  window_->SetPractice(plan_.source == desktop::PoolSource::kPractice);
  window_->SetConnectionSummary(FromGbk(desktop::ConnectionSummary(plan_)));
  if (tray_->Installed()) tray_->Install(window_->windowTitle());
}

void Program::FinishStartUp() {
  splash_->close();
  window_->show();
  if (options_.restrictToFirstProcessor) RestrictToFirstProcessor();
  startedUp_ = true;
  emit startUpFinished();
}

void Program::AskToExit() {
  if (dialogs_.ConfirmExit()) emit exitRequested(0);
}

void Program::OpenConnectionSettings() {
  if (startedUp_) OpenConnectionWindow(false);
}

void Program::OpenConnectionWindow(bool firstStart) {
  if (connection_) {
    connection_->raise();
    connection_->activateWindow();
    return;
  }
  connection_ = std::make_unique<ConnectionWindow>(
      firstStart ? ConnectionWindow::Purpose::kFirstStart : ConnectionWindow::Purpose::kSettings,
      options_.optionsPath, configured_.openApiHost, client_, gui_, dialogs_);
  // Over the main window, which waits meanwhile; shown, not run in a loop of its own.
  if (!firstStart) connection_->setWindowModality(Qt::ApplicationModal);
  connect(connection_.get(), &ConnectionWindow::saved, this, &Program::OnConnectionSaved);
  connect(connection_.get(), &ConnectionWindow::left, this, &Program::OnConnectionLeft);
  connection_->show();
}

void Program::CloseConnectionWindow() {
  // Called from the window's own signal: it is destroyed once that has returned (or with the
  // program, whichever comes first).
  closedConnection_ = std::move(connection_);
  QTimer::singleShot(0, this, [this] { closedConnection_.reset(); });
}

void Program::OnConnectionLeft() {
  const bool firstStart =
      connection_ && connection_->WindowPurpose() == ConnectionWindow::Purpose::kFirstStart;
  CloseConnectionWindow();
  // 退出 on a first start ends the program; 取消 changes nothing.
  if (firstStart) emit exitRequested(0);
}

void Program::OnConnectionSaved() {
  const bool firstStart =
      connection_ && connection_->WindowPurpose() == ConnectionWindow::Purpose::kFirstStart;
  CloseConnectionWindow();
  configured_ = desktop::ReadAddresses(options_.optionsPath);
  const desktop::ConnectionPlan plan = desktop::ResolveConnection(
      options_.optionsPath, configured_, desktop::PracticeChoice::kAllowed);
  if (firstStart) {
    // The start-up goes on with the chosen source.
    settings_.addresses = configured_;
    splash_->show();
    splash_->SetProgressText(QStringLiteral("正在加载预定信息--"));
    LoadSource(plan, Phase::kAfterFirstChoice);
    return;
  }
  if (options_.practice && plan_.source == desktop::PoolSource::kPractice) {
    // --practice holds for the whole run.
    dialogs_.ShowMessage(
        QStringLiteral("这次是以离线练习方式启动的：新的连接设置已保存，在下次启动时生效。"),
        QStringLiteral("提示"));
    emit connectionApplied(false);
    return;
  }
  if (window_->Collect()->Busy()) {
    dialogs_.ShowMessage(
        QStringLiteral("正在采集或生成数据包：新的连接设置已保存，在下次启动时生效。"),
        QStringLiteral("提示"));
    emit connectionApplied(false);
    return;
  }
  // Loaded first (off this thread where it needs the network); the engines are replaced once the
  // new pool is there.
  window_->Settings()->ConnectionButton()->setEnabled(false);
  LoadSource(plan, Phase::kRunning);
}

void Program::ApplySource(Loaded loaded) {
  window_->Settings()->ConnectionButton()->setEnabled(true);
  const bool practiceInUse = plan_.source == desktop::PoolSource::kPractice;
  QString why;
  if (loaded.pool.empty()) {
    why = QStringLiteral("新的连接设置已保存，但没有取得密钥：%1\n现在的连接不变。")
              .arg(FromGbk(loaded.failure));
  } else if (window_->Collect()->Busy()) {
    // A collection or a run was started while the pool loaded.
    why = QStringLiteral("正在采集或生成数据包：新的连接设置已保存，在下次启动时生效。");
  }
  if (!why.isEmpty()) {
    if (!practiceInUse) market_.reset();  // started for the new choice, which is not used now
    dialogs_.ShowMessage(why, QStringLiteral("提示"));
    emit connectionApplied(false);
    return;
  }

  // Nothing runs: the engines go (their threads have ended) and come again over the new pool and
  // addresses.
  window_->Collect()->Presenter()->SetEngines(nullptr, nullptr);
  collector_.reset();
  controller_.reset();
  pool_ = std::move(loaded.pool);
  plan_ = std::move(loaded.plan);
  settings_.addresses = loaded.addresses;
  MakeEngines();
  ShowSource();
  if (plan_.source != desktop::PoolSource::kPractice) market_.reset();
  dialogs_.ShowMessage(
      QStringLiteral("新的连接设置已生效：") + FromGbk(desktop::ConnectionSummary(plan_)),
      QStringLiteral("提示"));
  emit connectionApplied(true);
}

}  // namespace app
