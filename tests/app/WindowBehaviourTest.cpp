// The main window's own behaviour: the close box, the tray icon, leaving through the exit
// confirmation, the "更改" rules for the package path and the accessible names.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/CollectPage.h"
#include "app/ExitConfirmWindow.h"
#include "app/GuiQueue.h"
#include "app/ItemListModel.h"
#include "app/MainWindow.h"
#include "app/NavBar.h"
#include "app/OperationLog.h"
#include "app/PackagePath.h"
#include "app/TrayIcon.h"

namespace apptest {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : window_(list_, settings_, client_, gui_, dir_.File("options.ini"), dialogs_) {
    window_.BuildNavBar();
    window_.SetFinalHeights();
  }

  testsupport::TempDir dir_;
  items::ItemList list_;
  desktop::Settings settings_;
  FakeDialogs dialogs_;
  app::GuiQueue gui_;
  net::Client client_;
  app::MainWindow window_;
};

TEST_F(WindowTest, CloseBoxHidesOrMinimisesAndTheTrayBringsTheWindowBack) {
  app::TrayIcon tray(&window_);
  tray.Install(window_.windowTitle());
  EXPECT_EQ(tray.Menu()->title(), QStringLiteral("系统菜单"));
  ASSERT_EQ(tray.Menu()->actions().size(), 1);
  EXPECT_EQ(tray.Menu()->actions().at(0)->text(), QStringLiteral("退出程序"));

  const struct {
    bool trayAvailable;
    bool minimisedBefore;
  } cases[] = {{true, false}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    window_.showNormal();
    if (c.minimisedBefore) window_.showMinimized();
    window_.SetTrayAvailable(c.trayAvailable);
    EXPECT_FALSE(window_.close());  // the close is refused
    if (c.trayAvailable) {
      EXPECT_FALSE(window_.isVisible());
    } else {
      EXPECT_TRUE(window_.isVisible());
      EXPECT_TRUE(window_.isMinimized());
    }
    // A single click does nothing; a double click restores the window.
    tray.OnActivated(QSystemTrayIcon::Trigger);
    tray.OnActivated(QSystemTrayIcon::Context);
    EXPECT_EQ(window_.isVisible(), !c.trayAvailable);
    tray.OnActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(window_.isMinimized());
  }
}

TEST(ExitTest, OnlyThroughTheConfirmation) {
  StartedProgram p;
  ASSERT_TRUE(p.ok);
  QSignalSpy exits(p.program.get(), &app::Program::exitRequested);
  app::NavBar* bar = p.program->Window()->Bar();

  // "取 消" leaves everything as it was; "确 定" ends with code 0. Both ways in ask.
  p.dialogs.confirmExit = false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(7).center().toPoint());
  p.program->Tray()->Menu()->actions().at(0)->trigger();
  EXPECT_EQ(p.dialogs.exitQuestions, 2);
  EXPECT_EQ(exits.count(), 0);
  EXPECT_TRUE(p.program->Window()->isVisible());

  p.dialogs.confirmExit = true;
  p.program->Tray()->Menu()->actions().at(0)->trigger();
  ASSERT_EQ(exits.count(), 1);
  EXPECT_EQ(exits.at(0).at(0).toInt(), 0);

  // The window itself asks the same way.
  app::ExitConfirmWindow confirm;
  EXPECT_EQ(confirm.windowTitle(), QStringLiteral("退出程序？"));
  EXPECT_EQ(confirm.size(), QSize(273, 163));
  EXPECT_NE(confirm.findChild<QLabel*>(QStringLiteral("ExitQuestion")), nullptr);
  EXPECT_EQ(confirm.findChild<QLabel*>(QStringLiteral("ExitQuestion"))->text(),
            QStringLiteral("你是否确定退出程序！"));
  EXPECT_EQ(confirm.ConfirmButton()->text(), QStringLiteral("确 定"));
  EXPECT_EQ(confirm.CancelButton()->text(), QStringLiteral("取 消"));
  QTimer::singleShot(0, confirm.CancelButton(), &QPushButton::click);
  EXPECT_EQ(confirm.exec(), QDialog::Rejected);
  QTimer::singleShot(0, confirm.ConfirmButton(), &QPushButton::click);
  EXPECT_EQ(confirm.exec(), QDialog::Accepted);
}

TEST_F(WindowTest, ChangeSavePathRules) {
  app::CollectPage* page = window_.Collect();
  const QString before = QStringLiteral("/tmp/before.csv");
  const struct {
    QString chosen;  // empty: cancelled
    QString box;
    bool message;
  } cases[] = {
      {QString(), before, false},
      {QStringLiteral("/data/out/pkg"), QStringLiteral("/data/out/pkg.csv"), false},
      {QStringLiteral("/data/out/a.b.csv"), QStringLiteral("/data/out/a.b.csv"), false},
      {QStringLiteral("/data/out/数据.csv"), QStringLiteral("/data/out/数据.csv"), false},
      {QStringLiteral("/data/out.d/pkg.csv"), QStringLiteral("/data/out.d/pkg.csv"), false},
      // The folder has a dot, the file name none: nothing is appended, the base name is empty.
      {QStringLiteral("/data/out.d/pkg"), QString(), true},
      {QStringLiteral("/data/out/.csv"), QString(), true},
  };
  for (const auto& c : cases) {
    page->SetSavePath(before);
    dialogs_.messages.clear();
    if (!c.chosen.isEmpty()) dialogs_.fileAnswers.push_back(c.chosen);
    page->findChild<QPushButton*>(QStringLiteral("更改"))->click();
    EXPECT_EQ(page->SavePath(), c.box) << c.chosen.toStdString();
    if (c.message) {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("请检查文件名是否正确！"));
      EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("提示"));
    } else {
      EXPECT_TRUE(dialogs_.messages.empty());
    }
  }
  EXPECT_EQ(dialogs_.fileFilters.last(), QStringLiteral("逗号分隔符文件(*.csv)|csv"));
  EXPECT_EQ(app::DefaultPackagePath(QStringLiteral("/opt/q"), 1399612345),
            QStringLiteral("/opt/q/zarO1399612345.csv"));
  // A folder the program cannot write to (an installed program) sends the package to the user's
  // documents folder.
  EXPECT_EQ(app::DefaultPackageDirectory(Q(dir_.Path())), Q(dir_.Path()));
  EXPECT_EQ(app::DefaultPackageDirectory(QStringLiteral("/no/such/folder")),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

TEST_F(WindowTest, ControlsCarryAccessibleNames) {
  const char* names[] = {"AddressBox",
                         "ItemList",
                         "CounterLabel",
                         "OperationLog",
                         "SavePathBox",
                         "NavBar",
                         "ModeBanner",
                         "添加到列表",
                         "更改",
                         "删除",
                         "清空",
                         "导入列表",
                         "导出列表",
                         "生成数据包",
                         "暂停",
                         "停止",
                         "保存配置",
                         "SampleShopButton",
                         "CompletionButton"};
  for (const char* name : names) {
    const QString n = QString::fromUtf8(name);
    QWidget* widget = window_.findChild<QWidget*>(n);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_EQ(widget->accessibleName(), n);
  }
  // Value labels carry what they show.
  app::CollectPage* page = window_.Collect();
  for (int i = 0; i < 12; ++i) list_.Append({"t", "1", "u" + std::to_string(i), "1"});
  ASSERT_TRUE(WaitFor([&] { return page->Model()->rowCount() == 12; }));
  EXPECT_EQ(page->CounterLabel()->text(), QStringLiteral("12"));
  EXPECT_EQ(page->CounterLabel()->accessibleDescription(), QStringLiteral("12"));
  window_.OnNavEntry(3);
  EXPECT_EQ(page->ModeLabel()->accessibleDescription(), QStringLiteral("列表地址："));
  // The geometry of the main controls.
  EXPECT_EQ(page->AddressBox()->geometry(), QRect(122, 2, 448, 30));
  EXPECT_EQ(page->SavePathBox()->geometry(), QRect(122, 37, 449, 30));
  EXPECT_EQ(page->View()->geometry(), QRect(-1, -1, 564, 248));
  EXPECT_EQ(window_.Banner()->geometry(), QRect(-1, 65, 704, 38));
  EXPECT_EQ(window_.BannerText()->geometry(), QRect(160, 10, 528, 24));
  EXPECT_EQ(window_.Bar()->geometry(), QRect(0, 0, 736, 64));
}

}  // namespace
}  // namespace apptest
