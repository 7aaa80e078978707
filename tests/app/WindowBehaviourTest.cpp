// The main window's own behaviour: the close box, the tray icon, leaving through the exit
// confirmation, the "更改" rules for the package path and the accessible names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/bridge/GuiQueue.h"
#include "app/bridge/ItemListModel.h"
#include "app/bridge/PackagePath.h"
#include "app/look/NavBar.h"
#include "app/look/Skin.h"
#include "app/look/SkinSliders.h"
#include "app/pages/CollectPage.h"
#include "app/pages/OperationLog.h"
#include "app/system/TrayIcon.h"
#include "app/windows/CompletionWindow.h"
#include "app/windows/ExitConfirmWindow.h"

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
  const QString before = QDir::toNativeSeparators(QStringLiteral("/tmp/before.csv"));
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
    // In the system's own form: backslashes on Windows.
    EXPECT_EQ(page->SavePath(), QDir::toNativeSeparators(c.box)) << c.chosen.toStdString();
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
            QDir::toNativeSeparators(QStringLiteral("/opt/q/zarO1399612345.csv")));
  // A folder the program cannot write to (an installed program) sends the package to the user's
  // documents folder.
  EXPECT_EQ(app::DefaultPackageDirectory(Q(dir_.Path())), Q(dir_.Path()));
  EXPECT_EQ(app::DefaultPackageDirectory(QStringLiteral("/no/such/folder")),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  // An installed program's folder sends it there too, even when it is writable.
  QFile marker(QDir(Q(dir_.Path())).filePath(app::kInstalledMarker));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  EXPECT_EQ(app::DefaultPackageDirectory(Q(dir_.Path())),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// What assistive technology reads: the windows by their titles, every button by a name, and the
// English names outside checks look for on the controls that hold the address, the list, the
// count, the log and the save path.
TEST_F(WindowTest, ControlsCarryAccessibleNames) {
  auto spoken = [](QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(spoken(&window_), QStringLiteral("Quillark V2.03"));
  app::CompletionWindow completion;
  EXPECT_EQ(spoken(&completion), QStringLiteral("复制完成！"));

  app::CollectPage* collect = window_.Collect();
  const std::pair<QObject*, const char*> english[] = {
      {collect->AddressBox(), "AddressBox"},     {collect->View(), "ItemList"},
      {collect->CounterLabel(), "CounterLabel"}, {collect->Log(), "OperationLog"},
      {collect->SavePathBox(), "SavePathBox"},
  };
  for (const auto& [object, name] : english) EXPECT_EQ(spoken(object), QString::fromUtf8(name));

  // Every button of the window has a name, the captionless ones one that says what they do.
  const QList<QAbstractButton*> buttons = window_.findChildren<QAbstractButton*>();
  EXPECT_GE(buttons.size(), 15);
  for (QAbstractButton* button : buttons) {
    // Qt's own: a tool bar's hidden extension button, a table's corner button.
    if (button->isHidden() || qobject_cast<QAbstractItemView*>(button->parentWidget())) continue;
    EXPECT_FALSE(spoken(button).isEmpty())
        << button->metaObject()->className() << " " << button->objectName().toStdString() << " "
        << button->parentWidget()->metaObject()->className();
    if (!button->text().isEmpty()) {
      EXPECT_EQ(spoken(button), button->text());
    }
  }
  EXPECT_EQ(spoken(window_.findChild<QPushButton*>(QStringLiteral("CompletionButton"))),
            QStringLiteral("复制完成！"));
  EXPECT_EQ(spoken(window_.findChild<QPushButton*>(QStringLiteral("SampleShopButton"))),
            QStringLiteral("示例店铺地址"));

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

// Tab walks the 采集 page the way it reads: the bar, the address row, the save path row, the list
// and its buttons, the narrow column at the right edge, the log.
TEST_F(WindowTest, TabFollowsTheReadingOrderOfThePage) {
  app::Skin skin;
  new app::SkinSliders(skin, &window_);  // as the program adds them, off the window
  // A list with rows: Tab must leave it, not walk its cells.
  for (int i = 0; i < 3; ++i) list_.Append({"t", "1", "u" + std::to_string(i), "1"});
  ASSERT_TRUE(WaitFor([&] { return window_.Collect()->Model()->rowCount() == 3; }));
  window_.OnNavEntry(4);
  window_.show();
  // Tab itself, from the bar through the page.
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  window_.Bar()->setFocus(Qt::TabFocusReason);
  QStringList visited;
  for (int i = 0; i < 30; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QString name = focus->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(focus->metaObject()->className());
    if (!visited.isEmpty() && name == visited.first()) break;
    visited.append(name);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  const QStringList expected = {"NavBar",
                                "AddressBox",
                                "添加到列表",
                                "SavePathBox",
                                "更改",
                                "ItemList",
                                "删除",
                                "清空",
                                "导入列表",
                                "导出列表",
                                "生成数据包",
                                "SampleShopButton",
                                "CompletionButton"};
  ASSERT_GE(visited.size(), expected.size()) << visited.join(u' ').toStdString();
  EXPECT_EQ(visited.mid(0, expected.size()), expected) << visited.join(u' ').toStdString();
  // The skin sliders, off the window, are never reached.
  for (const QString& name : visited) EXPECT_FALSE(name.endsWith(QStringLiteral("Slider")));
}

}  // namespace
}  // namespace apptest
