// Collection modes and the address box, driven through the navigation bar and the page's controls:
// every case is a short sequence of user steps and the state the page ends in.

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <atomic>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/bridge/GuiQueue.h"
#include "app/look/NavBar.h"
#include "app/pages/CollectPage.h"
#include "app/pages/CollectPresenter.h"
#include "app/pages/OperationLog.h"
#include "collect/AddToList.h"
#include "net/Client.h"

namespace apptest {
namespace {

using collect::CollectionMode;

// Each value is one user step that Perform replays against the collection page.
enum class Do {
  kNav,     // click navigation bar item `entry`
  kType,    // the address box's text becomes `text`
  kPress,   // left mouse button pressed in the address box
  kBlur,    // the address box loses the focus
  kSample,  // the captionless sample-shop button
  kAdd,     // "添加到列表", then wait until the collector has had its say
};

// Only kNav reads entry, a 1-based navigation bar item number, and only kType reads text.
struct Step {
  Do action;
  int entry = 0;
  QString text = {};
};

// One parameterised case: the steps to replay, then the address text, mode caption, mode, stacked
// page index and fetch count the page must end with.
struct ModeCase {
  const char* name;
  std::vector<Step> steps;
  QString address;
  QString caption;
  CollectionMode mode;
  int page;
  // Counts calls to the fixture's fetch function; every case except those that reach a scan leaves
  // it at 0.
  int fetches = 0;
  QString lastLogPart = {};  // part of the last log line; empty: no log line at all
};

const QString kTyped = QStringLiteral("http://shop2.localhost/");
const QString kSample = QStringLiteral("http://shop1.localhost:1/");

// Builds a shown main window with its navigation bar and a collector whose fetch function only
// counts calls, so no case touches the network.
class ModeSwitchTest : public ::testing::TestWithParam<ModeCase> {
 protected:
  ModeSwitchTest()
      : window_(list_, settings_, client_, gui_, dir_.File("options.ini"), dialogs_),
        collector_(list_, Addresses(), client_, window_.Collect()->Presenter(),
                   window_.Collect()->Presenter()->Executor(),
                   [this](const std::string&, std::stop_token) {
                     // fetches_ is atomic because a started scan and the test thread both touch
                     // it.
                     ++fetches_;
                     return std::string();
                   }) {
    app::CollectPage* page = window_.Collect();
    // Gives the presenter this fixture's collector, so Add to list runs it with the counting
    // fetch; the second engine is left null.
    page->Presenter()->SetEngines(&collector_, nullptr);
    // The sample-shop button fills the box with kSample, the same address the collector gets
    // through Addresses().
    page->SetSampleShopAddress(kSample);
    // The bar is built before show, so kNav steps have item rectangles to click.
    window_.BuildNavBar();
    window_.show();
  }

  static net::Addresses Addresses() {
    net::Addresses addresses;
    addresses.sampleShop = kSample.toStdString();
    return addresses;
  }

  void Perform(const Step& step) {
    app::CollectPage* page = window_.Collect();
    QLineEdit* box = page->AddressBox();
    switch (step.action) {
      case Do::kNav: {
        app::NavBar* bar = window_.Bar();
        // Clicks the centre of the item's rectangle. Clicking the already selected item reports
        // nothing, which is why TheSelectedEntryAgainKeepsTheAddress keeps the typed text.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(step.entry).center().toPoint());
        break;
      }
      case Do::kType:
        box->setText(step.text);
        break;
      case Do::kPress:
        // Press and release inside the box. Per the cases, this empties the box when it holds any
        // mode's placeholder text, but leaves a typed address alone.
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, 10));
        break;
      case Do::kBlur: {
        // The FocusOut event is sent straight to the box, so its focus-out handling runs whichever
        // widget really holds the focus.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &focusOut);
        break;
      }
      case Do::kSample:
        // The button has no caption, so it is found by its object name.
        page->findChild<QPushButton*>(QStringLiteral("SampleShopButton"))->click();
        break;
      case Do::kAdd: {
        // The spy exists before the click, so a scanEnded emitted at any point after it is
        // counted.
        QSignalSpy ended(page, &app::CollectPage::scanEnded);
        // Nothing starts without a mode (no thread, so no event can follow); otherwise the scan
        // ends with its failure line.
        if (page->Mode() == CollectionMode::kUnset) {
          // In unset mode AddToList is called directly and must not start anything or fetch.
          EXPECT_FALSE(page->AddToList().Started());
          EXPECT_EQ(fetches_.load(), 0);
        } else {
          // Found by its object name; the click starts a scan whose end is awaited for up to ten
          // seconds.
          page->findChild<QPushButton*>(QStringLiteral("添加到列表"))->click();
          EXPECT_TRUE(WaitFor([&] { return ended.count() == 1; }, std::chrono::seconds(10)));
        }
        break;
      }
    }
  }

  // Members are built in declaration order: window_ needs the members above it, and collector_
  // comes after window_ and fetches_ because its constructor reads the presenter and its lambda
  // increments the counter.
  testsupport::TempDir dir_;
  items::ItemList list_;
  desktop::Settings settings_;
  FakeDialogs dialogs_;
  app::GuiQueue gui_;
  net::Client client_;
  app::MainWindow window_;
  std::atomic<int> fetches_{0};
  collect::Collector collector_;
};

TEST_P(ModeSwitchTest, EndsInTheExpectedState) {
  const ModeCase& c = GetParam();
  // Steps run in order with no extra event processing between them beyond what each step does
  // itself.
  for (const Step& step : c.steps) Perform(step);
  app::CollectPage* page = window_.Collect();
  EXPECT_EQ(page->AddressBox()->text(), c.address);
  EXPECT_EQ(page->ModeLabel()->text(), c.caption);
  EXPECT_EQ(page->Mode(), c.mode);
  EXPECT_EQ(window_.Pages()->currentIndex(), c.page);
  EXPECT_EQ(fetches_.load(), c.fetches);
  // The fetch function returns an empty page, so no case may leave an item in the list.
  EXPECT_EQ(list_.Count(), 0u);
  const QStringList log = page->Log()->Lines();
  // An empty lastLogPart demands a log with no line at all; otherwise only the last line is
  // checked, by substring.
  if (c.lastLogPart.isEmpty()) {
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
  } else {
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(c.lastLogPart)) << log.last().toStdString();
  }
}

// Captions of the single, list and shop modes; unset mode shows its own caption, written inline in
// the cases.
const QString kSingleCaption = QStringLiteral("宝贝地址：");
const QString kListCaption = QStringLiteral("列表地址：");
const QString kShopCaption = QStringLiteral("店铺地址：");

// Cases such as APlaceholderIsTakenForAnAddress: entry 4 selects shop mode and the box shows the
// shop placeholder. Add then treats that text as the address, and the scan ends with a failure log
// line after zero fetches. Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeSwitchTest,
    ::testing::Values(
        ModeCase{"AddBeforeAModeDoesNothing",
                 {{Do::kType, 0, kTyped}, {Do::kAdd}},
                 kTyped,
                 QStringLiteral("商品地址："),
                 CollectionMode::kUnset,
                 0},
        ModeCase{"SwitchingModeReplacesTheTypedAddress",
                 {{Do::kNav, 2}, {Do::kType, 0, kTyped}, {Do::kNav, 3}},
                 QStringLiteral("请输入列表地址"),
                 kListCaption,
                 CollectionMode::kList,
                 1},
        ModeCase{"TheSelectedEntryAgainKeepsTheAddress",
                 {{Do::kNav, 3}, {Do::kType, 0, kTyped}, {Do::kNav, 3}},
                 kTyped,
                 kListCaption,
                 CollectionMode::kList,
                 1},
        ModeCase{"SettingsPageAndBackKeepsTheAddress",
                 {{Do::kNav, 2}, {Do::kType, 0, kTyped}, {Do::kNav, 5}, {Do::kNav, 2}},
                 kTyped,
                 kSingleCaption,
                 CollectionMode::kSingle,
                 1},
        ModeCase{"StartPageKeepsModeAndCaption",
                 {{Do::kNav, 4}, {Do::kNav, 1}},
                 QStringLiteral("请输入店铺地址"),
                 kShopCaption,
                 CollectionMode::kShop,
                 0},
        ModeCase{"HelpPage",
                 {{Do::kNav, 6}},
                 QStringLiteral("请输入宝贝地址"),
                 QStringLiteral("商品地址："),
                 CollectionMode::kUnset,
                 3},
        ModeCase{"PressClearsAnyPlaceholder",
                 {{Do::kNav, 2}, {Do::kType, 0, QStringLiteral("请输入店铺地址")}, {Do::kPress}},
                 QString(),
                 kSingleCaption,
                 CollectionMode::kSingle,
                 1},
        ModeCase{"PressKeepsATypedAddress",
                 {{Do::kNav, 2}, {Do::kType, 0, kTyped}, {Do::kPress}},
                 kTyped,
                 kSingleCaption,
                 CollectionMode::kSingle,
                 1},
        ModeCase{"LeavingAnEmptyBoxShowsTheModesPlaceholder",
                 {{Do::kNav, 2}, {Do::kPress}, {Do::kBlur}},
                 QStringLiteral("请输入宝贝地址"),
                 kSingleCaption,
                 CollectionMode::kSingle,
                 1},
        ModeCase{"SpacesCountAsText",
                 {{Do::kNav, 4}, {Do::kType, 0, QStringLiteral("  ")}, {Do::kBlur}},
                 QStringLiteral("  "),
                 kShopCaption,
                 CollectionMode::kShop,
                 1},
        ModeCase{"WithoutAModeAnEmptiedBoxStaysEmpty",
                 {{Do::kPress}, {Do::kBlur}},
                 QString(),
                 QStringLiteral("商品地址："),
                 CollectionMode::kUnset,
                 0},
        ModeCase{"SampleButtonFillsTheShopAndKeepsTheMode",
                 {{Do::kNav, 2}, {Do::kSample}},
                 kSample,
                 kSingleCaption,
                 CollectionMode::kSingle,
                 1},
        ModeCase{"APlaceholderIsTakenForAnAddress",
                 {{Do::kNav, 4}, {Do::kAdd}},
                 QStringLiteral("请输入店铺地址"),
                 kShopCaption,
                 CollectionMode::kShop,
                 1,
                 0,
                 QStringLiteral("  店铺地址输入不正确，未识别到宝贝！")}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The banner follows the entry: picture and text.
TEST(ModeBannerTest, EntriesSetPictureAndText) {
  // Same window as the fixture, but with no collector and no navigation bar built.
  testsupport::TempDir dir;
  items::ItemList list;
  desktop::Settings settings;
  FakeDialogs dialogs;
  app::GuiQueue gui;
  net::Client client;
  app::MainWindow window(list, settings, client, gui, dir.File("options.ini"), dialogs);
  // Entries 2 to 5 carry banner text; entries 6 and 1 show none. The last row returns the banner
  // to entry 1 for the checks after the loop.
  const struct {
    int entry;
    QString text;
  } cases[] = {
      {2, QStringLiteral(
              "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个")},
      {3, QStringLiteral(
              "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集")},
      {4, QStringLiteral(
              "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集")},
      {5, QStringLiteral("可以对采集的一些信息进行设置")},
      {6, QString()},
      {1, QString()},
  };
  for (const auto& c : cases) {
    // Calls the handler directly, bypassing the navigation bar.
    window.OnNavEntry(c.entry);
    EXPECT_EQ(window.BannerEntry(), c.entry);
    EXPECT_EQ(window.BannerText()->text(), c.text) << c.entry;
    // The accessible description must mirror the visible banner text.
    EXPECT_EQ(window.BannerText()->accessibleDescription(), c.text) << c.entry;
    // Every entry shows a 704 by 38 picture.
    EXPECT_EQ(window.Banner()->pixmap().size(), QSize(704, 38)) << c.entry;
  }
  // Entry 7 asks before leaving and changes nothing else; unknown entries do nothing.
  QSignalSpy exits(&window, &app::MainWindow::exitRequested);
  window.OnNavEntry(7);
  window.OnNavEntry(0);
  window.OnNavEntry(8);
  // Only entry 7 emits exitRequested; entries 0 and 8 emit nothing.
  EXPECT_EQ(exits.count(), 1);
  // The banner stays on entry 1, the last table row, and the stacked pages stay on index 0.
  EXPECT_EQ(window.BannerEntry(), 1);
  EXPECT_EQ(window.Pages()->currentIndex(), 0);
}

}  // namespace
}  // namespace apptest
