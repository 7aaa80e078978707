// The start-up sequence behind the splash window: no key list ends the program before the main
// window is ever shown; with the sandbox's key list the window comes up as designed.

#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <vector>

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/look/NavBar.h"
#include "app/pages/CollectPage.h"
#include "app/system/ProcessAffinity.h"
#include "app/system/TrayIcon.h"
#include "app/windows/SplashWindow.h"
#include "collect/AddToList.h"
#include "items/ItemList.h"
#include "run/RunController.h"

namespace apptest {
namespace {

// Counts the show events a widget receives.
class ShowCounter : public QObject {
 public:
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

// The options of a program whose options file and package folder are in `dir`.
app::ProgramOptions OptionsIn(const testsupport::TempDir& dir) {
  app::ProgramOptions options;
  options.optionsPath = dir.File("options.ini");
  options.packageDirectory = dir.Path();
  return options;
}

TEST(StartUpTest, WithoutKeyListTheProgramEndsBeforeTheWindowShows) {
  testsupport::TempDir dir;
  // A port where nothing listens: the sandbox is started and stopped again to learn a free one.
  int port = 0;
  {
    testsupport::SandboxProcess sandbox;
    port = sandbox.Port();
  }
  WriteOptions(dir.File("options.ini"), port);

  FakeDialogs dialogs;
  app::ProgramOptions options = OptionsIn(dir);
  options.restrictToFirstProcessor = false;
  app::Program program(options, dialogs);
  ShowCounter windowShows;
  program.Window()->installEventFilter(&windowShows);
  QSignalSpy exits(&program, &app::Program::exitRequested);
  QSignalSpy finished(&program, &app::Program::startUpFinished);

  program.Start();
  EXPECT_TRUE(program.Splash()->isVisible());
  ASSERT_TRUE(WaitFor([&] { return exits.count() > 0; }));

  ASSERT_EQ(exits.count(), 1);
  EXPECT_EQ(exits.at(0).at(0).toInt(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("预定信息 加载失败，请重新启动--"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("提示"));
  EXPECT_EQ(program.Splash()->ProgressText(), QStringLiteral("预定信息 加载失败，请重新启动--"));
  EXPECT_EQ(program.Splash()->Progress(), 65);
  EXPECT_EQ(windowShows.shows, 0);
  EXPECT_FALSE(program.Window()->isVisible());
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(program.Collector(), nullptr);
  EXPECT_EQ(program.Controller(), nullptr);
  // Nothing further happens afterwards: whatever was posted is handled, and changes nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(exits.count(), 1);
  EXPECT_EQ(windowShows.shows, 0);
}

TEST(StartUpTest, AgainstTheSandboxTheWindowComesUpAsDesigned) {
  // Every request waits a while, so the key-list fetch takes long enough to see the GUI thread
  // keep turning meanwhile.
  testsupport::SandboxProcess sandbox({"--latency-ms", "400"});
  testsupport::TempDir dir;
  WriteOptions(dir.File("options.ini"), sandbox.Port());

  FakeDialogs dialogs;
  app::ProgramOptions options = OptionsIn(dir);
  app::Program program(options, dialogs);
  QSignalSpy finished(&program, &app::Program::startUpFinished);
  QSignalSpy navClicks(program.Window()->Bar(), &app::NavBar::itemClicked);
  ShowCounter windowShows;
  program.Window()->installEventFilter(&windowShows);

  int ticksWhileLoading = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (program.Splash()->Progress() == 65) ++ticksWhileLoading;
  });
  ticker.start();

  program.Start();
  // Start returns before the key list is there: it is fetched off the GUI thread.
  EXPECT_TRUE(program.Pool().empty());
  EXPECT_EQ(program.Splash()->ProgressText(), QStringLiteral("正在连接服务器--"));
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  EXPECT_GT(ticksWhileLoading, 5);

  app::MainWindow* window = program.Window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(windowShows.shows, 1);
  EXPECT_FALSE(program.Splash()->isVisible());
  EXPECT_EQ(program.Splash()->Progress(), 100);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillark V2.03"));
  EXPECT_EQ(window->size(), QSize(703, 625));
  EXPECT_EQ(window->Pages()->geometry(), QRect(-3, 107, 702, 466));
  EXPECT_EQ(window->Pages()->currentIndex(), 0);
  EXPECT_EQ(window->BannerEntry(), 1);
  EXPECT_EQ(window->Bar()->ItemCount(), 7);
  EXPECT_EQ(window->Bar()->SelectedIndex(), 1);
  EXPECT_EQ(navClicks.count(), 0);
  EXPECT_TRUE(dialogs.messages.empty());

  app::CollectPage* page = window->Collect();
  EXPECT_EQ(page->Mode(), collect::CollectionMode::kUnset);
  EXPECT_EQ(page->AddressBox()->text(), QStringLiteral("请输入宝贝地址"));
  EXPECT_EQ(page->ModeLabel()->text(), QStringLiteral("商品地址："));
  EXPECT_EQ(page->CounterLabel()->text(), QStringLiteral("0"));
  const QRegularExpression savePath(
      "^" + QRegularExpression::escape(QDir::toNativeSeparators(Q(dir.Path()) + "/")) +
      "zarO[0-9]+\\.csv$");
  EXPECT_TRUE(savePath.match(page->SavePath()).hasMatch()) << page->SavePath().toStdString();
  EXPECT_TRUE(page->StartButton()->isEnabled());
  EXPECT_FALSE(page->PauseButton()->isEnabled());
  EXPECT_FALSE(page->StopButton()->isEnabled());

  EXPECT_FALSE(program.Pool().empty());
  EXPECT_NE(program.Collector(), nullptr);
  EXPECT_NE(program.Controller(), nullptr);
  EXPECT_TRUE(program.Tray()->Installed());
  EXPECT_EQ(program.Tray()->Icon()->toolTip(), QStringLiteral("Quillark V2.03"));

  // The process keeps to the first processor.
  EXPECT_EQ(app::AllowedProcessors(), std::vector<int>{0});
}

// Ending the program while a run waits on requests that a server never answers: the requests are
// cancelled by the client's shutdown deadline and the program is gone within moments, not after
// the requests' own time-out. The sandbox holds every gateway request for ten minutes.
TEST(StartUpTest, EndsWithinItsDeadlineWhileRequestsStall) {
  testsupport::SandboxProcess sandbox({"--stall", "/openapi/"});
  testsupport::TempDir dir;
  WriteOptions(dir.File("options.ini"), sandbox.Port());

  FakeDialogs dialogs;
  app::ProgramOptions options = OptionsIn(dir);
  options.splashPause = std::chrono::milliseconds(0);
  options.restrictToFirstProcessor = false;
  auto program = std::make_unique<app::Program>(options, dialogs);
  QSignalSpy finished(program.get(), &app::Program::startUpFinished);
  program->Start();
  ASSERT_TRUE(WaitFor([&] { return finished.count() > 0; }));
  ASSERT_NE(program->Controller(), nullptr);

  items::ItemList list;
  for (const char* id : {"530030000001", "530030000002", "530030000003"}) {
    list.Append({"t", "1.00", std::string("http://detail.example/offer/") + id + ".html", id});
  }
  ASSERT_TRUE(program->Controller()->StartRun(list, dir.File("p.csv")).Started());
  // Every worker has a gateway request held at the sandbox.
  ASSERT_TRUE(WaitFor([&] {
    int held = 0;
    for (const auto& request : sandbox.Requests()) held += request.target.starts_with("/openapi/");
    return held >= 3;
  }));

  const auto started = std::chrono::steady_clock::now();
  program.reset();
  const auto took = std::chrono::steady_clock::now() - started;
  // The deadline is a second; the margin covers a loaded machine, far below the ten-minute stall.
  EXPECT_LT(took, std::chrono::seconds(10))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_FALSE(std::filesystem::exists(dir.File("p.csv")));
}

}  // namespace
}  // namespace apptest
