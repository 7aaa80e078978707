// Shops collected through the window against the sandbox: rows arrive while the scan runs, the
// GUI thread keeps turning, the counter and the log agree with the core's list, and the rows are
// those the command line collects. Also writes the screenshot of the window after a collection.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/bridge/ItemListModel.h"
#include "app/look/NavBar.h"
#include "app/pages/CollectPage.h"
#include "app/pages/OperationLog.h"
#include "base/CodePage.h"
#include "items/ListFile.h"

namespace apptest {
namespace {

// The log line without its date and time.
QString Message(const QString& line) {
  static const QRegularExpression stamp(
      QStringLiteral("^[0-9]+年[0-9]+月[0-9]+日(?:[0-9]+时(?:[0-9]+分(?:[0-9]+秒)?)?)?"));
  QString message = line;
  return message.remove(stamp);
}

// Chooses 店铺采集 on the bar, types the address and presses "添加到列表".
void CollectShop(app::MainWindow* window, const QString& address) {
  app::NavBar* bar = window->Bar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center().toPoint());
  ASSERT_EQ(window->Collect()->Mode(), collect::CollectionMode::kShop);
  window->Collect()->AddressBox()->setText(address);
  window->Collect()->findChild<QPushButton*>(QStringLiteral("添加到列表"))->click();
}

std::vector<items::ItemRow> Sorted(std::vector<items::ItemRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const items::ItemRow& a, const items::ItemRow& b) {
    return std::tie(a.id, a.address, a.name, a.price) < std::tie(b.id, b.address, b.name, b.price);
  });
  return rows;
}

TEST(CollectWindowTest, RowsArriveWhileTheScanRunsAndTheWindowStaysResponsive) {
  // shop1 has twelve listing pages; five scanner threads need three rounds for them, each round
  // waiting 400 ms for its answers.
  StartedProgram p({"--latency-ms", "400"});
  ASSERT_TRUE(p.ok);
  app::MainWindow* window = p.program->Window();
  app::CollectPage* page = window->Collect();
  QSignalSpy ended(page, &app::CollectPage::scanEnded);
  // The first paint loads the fonts (slow under a sanitizer); it is not what is measured here.
  window->grab();

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (ended.count() == 0) ++ticks;
  });
  ticker.start(10);
  int rowsAtFirstInsert = -1;
  int insertsBeforeEnd = 0;
  QObject::connect(page->Model(), &QAbstractItemModel::rowsInserted, [&] {
    if (ended.count() > 0) return;
    if (rowsAtFirstInsert < 0) rowsAtFirstInsert = page->Model()->rowCount();
    ++insertsBeforeEnd;
  });

  CollectShop(window, p.ShopAddress(1));
  // The button returns before the scan has ended.
  EXPECT_EQ(ended.count(), 0);
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return page->Model()->rowCount() == 230; }));

  EXPECT_GT(rowsAtFirstInsert, 0);
  EXPECT_LT(rowsAtFirstInsert, 230);  // the first rows showed while pages were still coming
  EXPECT_GT(insertsBeforeEnd, 1);
  // The GUI thread kept turning through the scan: it lasts at least four round trips of 400 ms
  // in which the window has nothing to do, so a 10 ms timer ticks many times even on a loaded
  // machine or under a sanitizer.
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(ended.at(0).at(0).toBool(), false);
  EXPECT_EQ(ended.at(0).at(1).value<qsizetype>(), 230);
  EXPECT_EQ(p.program->List().Count(), 230u);
  EXPECT_EQ(page->CounterLabel()->text(), QStringLiteral("230"));
  EXPECT_EQ(page->CounterLabel()->accessibleDescription(), QStringLiteral("230"));
}

TEST(CollectWindowTest, AShopCollectedThroughTheWindowMatchesTheCore) {
  StartedProgram p;
  ASSERT_TRUE(p.ok);
  app::MainWindow* window = p.program->Window();
  app::CollectPage* page = window->Collect();
  QSignalSpy ended(page, &app::CollectPage::scanEnded);
  CollectShop(window, p.ShopAddress(3));
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }, std::chrono::seconds(60)));
  const std::size_t count = p.program->List().Count();
  ASSERT_TRUE(WaitFor([&] { return page->Model()->rowCount() == static_cast<int>(count); }));

  // The counter shows the core's count; the log tells the same story.
  EXPECT_EQ(count, 33u);
  EXPECT_EQ(page->CounterLabel()->text(), QString::number(count));
  const QStringList log = page->Log()->Lines();
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(Message(log.first()), QStringLiteral("  共搜索到：33 个商品"));
  EXPECT_EQ(Message(log.last()),
            QStringLiteral("  宝贝下载完成 【共提取了：  %1  个宝贝】").arg(count));
  QStringList readPages;
  for (const QString& line : log) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("正在读取宝贝列表 第：  ([0-9]+) /2 页$")).match(line);
    if (m.hasMatch()) readPages.append(m.captured(1));
  }
  readPages.sort();
  EXPECT_EQ(readPages, QStringList({"1", "2"}));

  // The rows are the ones the command line collects from the same shop.
  const std::string cliList = p.dir.File("cli-items.txt");
  QProcess cli;
  cli.start(QStringLiteral(QUILLARK_CLI_PATH),
            {QStringLiteral("--options"), Q(p.OptionsPath()), QStringLiteral("collect"),
             QStringLiteral("--mode"), QStringLiteral("shop"), QStringLiteral("--address"),
             p.ShopAddress(3), QStringLiteral("--list"), Q(cliList)});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  items::ItemList fromCli;
  ASSERT_TRUE(items::ImportList(fromCli, cliList).ok());
  const std::vector<items::ItemRow> rows = p.program->List().Rows();
  EXPECT_EQ(Sorted(rows), Sorted(fromCli.Rows()));
  // And the table shows exactly the core's rows, in its order.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    EXPECT_EQ(page->Model()->Cell(i, 0).toStdString(), base::GbkToUtf8(rows[i].name));
    EXPECT_EQ(page->Model()->Cell(i, 1).toStdString(), base::GbkToUtf8(rows[i].price));
    EXPECT_EQ(page->Model()->Cell(i, 2).toStdString(), base::GbkToUtf8(rows[i].address));
    EXPECT_EQ(page->Model()->Cell(i, 3).toStdString(), base::GbkToUtf8(rows[i].id));
  }

  // The screenshot of the README: the window at its designed size after the collection, the log
  // drawn (the command line's run above turned no event loop).
  ASSERT_TRUE(WaitFor([&] { return LogDrawn(*page->Log()); }));
  QRawFont cjk = QRawFont::fromFont(page->ModeLabel()->font(), QFontDatabase::SimplifiedChinese);
  EXPECT_TRUE(cjk.supportsCharacter(QChar(0x91C7)));  // 采: a font with the glyphs is in use
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(703, 625));
  const std::string path = std::string(QUILLARK_BINARY_DIR) + "/screenshots/main-window.png";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(shot.save(Q(path)));
}

}  // namespace
}  // namespace apptest
