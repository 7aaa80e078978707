#include "app/Program.h"

#include <QTimer>

#include "app/bridge/PackagePath.h"
#include "app/look/NavBar.h"
#include "app/look/SkinSliders.h"
#include "app/pages/CollectPage.h"
#include "app/pages/HelpPage.h"
#include "app/pages/SettingsPage.h"
#include "app/system/MemoryTrimmer.h"
#include "app/system/ProcessAffinity.h"
#include "app/system/TrayIcon.h"
#include "app/windows/Dialogs.h"
#include "app/windows/MainWindow.h"
#include "app/windows/SplashWindow.h"
#include "base/Time.h"
#include "collect/AddToList.h"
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
}

Program::~Program() {
  window_->Collect()->SetEngines(nullptr, nullptr);
  // Stop first, then cancel every request (a stalled server would otherwise hold a worker for the
  // whole time-out); the workers and scanners then leave at their next step and are joined. Their
  // events still queued for the window are dropped with the queue.
  if (collector_) collector_->Stop();
  if (controller_) controller_->StopRun();
  client_.Shutdown(kShutdownLimit);
  controller_.reset();
  collector_.reset();
}

void Program::Start() {
  // The built-in addresses and the time-out are needed before the options page is filled: the key
  // list comes from the configuration server.
  const desktop::IniDocument options = desktop::IniDocument::Read(options_.optionsPath);
  settings_.addresses = desktop::ReadAddresses(options);
  settings_.timeoutSeconds = desktop::ReadTimeoutSeconds(options);
  client_.SetTimeoutSeconds(settings_.timeoutSeconds);

  // The skin first; when it cannot be applied the program keeps the plain look and says nothing.
  if (skin_.Attach()) skin_.ApplyStartupShift();
  splash_->show();
  splash_->SetProgressText(QStringLiteral("正在连接服务器--"));
  // Let the splash paint before the next steps.
  QTimer::singleShot(0, this, &Program::LoadKeyList);
}

void Program::LoadKeyList() {
  window_->hide();
  window_->SetHelpBrowserHeight(440);
  splash_->SetProgressText(QStringLiteral("正在加载预定信息--"));
  splash_->SetProgress(65);

  // The fetch returns at once; its outcome comes back to the GUI thread.
  client_.Fetch(
      platform_api::KeyListRequest(settings_.addresses.configServer),
      [this](const net::FetchResult& answer) {
        OnKeyListLoaded(platform_api::PoolFromAnswer(answer));
      },
      gui_.ExecutorFor(this));
}

void Program::OnKeyListLoaded(platform_api::CredentialPool pool) {
  pool_ = std::move(pool);
  if (pool_.empty()) {
    const QString text = QStringLiteral("预定信息 加载失败，请重新启动--");
    splash_->SetProgressText(text);
    dialogs_.ShowMessage(text, QStringLiteral("提示"));
    splash_->close();
    emit exitRequested(0);
    return;
  }

  window_->SetBannerEntry(1);
  window_->Collect()->SetSavePath(
      DefaultPackagePath(Q(options_.packageDirectory), base::UnixSecondsNow()));
  window_->SetFinalHeights();
  splash_->SetProgress(85);

  window_->BuildNavBar();
  window_->Settings()->Load();
  client_.SetTimeoutSeconds(settings_.timeoutSeconds);
  const net::Addresses& addresses = settings_.addresses;
  // Without a support address of its own the link opens the shipped help in the browser.
  const QString support = addresses.supportChat.empty()
                              ? HelpPage::ShippedHelpFile(Q(desktop::ProgramDirectory())).toString()
                              : Q(addresses.supportChat);
  window_->SetAddresses(Q(addresses.helpPage), support, Q(addresses.sampleShop));
  window_->Help()->Home();  // fetched on a worker thread; the shipped page when it cannot be

  // Both report to the collection page, posted to the GUI thread.
  CollectPage* page = window_->Collect();
  collector_ =
      std::make_unique<collect::Collector>(list_, addresses, client_, page, gui_.ExecutorFor(page));
  controller_ = std::make_unique<run::RunController>(
      client_, pool_, settings_, addresses.openApiHost, page, gui_.ExecutorFor(page));
  window_->Collect()->SetEngines(collector_.get(), controller_.get());

  tray_->Install(window_->windowTitle());
  window_->SetTrayAvailable(TrayIcon::Available());

  splash_->SetProgress(100);
  QTimer::singleShot(options_.splashPause, this, &Program::FinishStartUp);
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

}  // namespace app
