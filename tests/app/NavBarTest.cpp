#include <gtest/gtest.h>

#include <QAccessible>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <memory>

#include "AppTestSupport.h"
#include "app/look/Art.h"
#include "app/look/NavBar.h"
#include "app/look/NavBarAccessible.h"

namespace app {
namespace {

const QColor kBack(179, 71, 24);  // 0x1847B3 as a Windows colour value

// A stand-in for the main window: a 703-pixel-wide window with a navigation bar at its top,
// shown on the offscreen platform and painted once.
class BarWindow {
 public:
  // radio: the program's bar exactly as start-up builds it; otherwise the same items in
  // check-box mode, where nothing starts selected (the reference for every item's normal look).
  explicit BarWindow(bool radio = true) {
    window_.resize(703, 120);
    bar_ = new NavBar(&window_);
    AttachNavBarAccessibility(bar_);
    clicks_ = std::make_unique<QSignalSpy>(bar_, &NavBar::itemClicked);
    bar_->setGeometry(0, 0, 736, 64);
    if (radio) {
      SetUpProgramNavBar(*bar_);
    } else {
      bar_->AttachToWindow(65, 58, 0xFFFFFF, 0x1847B3, false);
      for (int n = 1; n <= 7; ++n) {
        bar_->AddItem(ProgramNavItem(n));
        if (n == 5) bar_->AddSeparator(5);
      }
    }
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    Paint();
  }

  NavBar& bar() { return *bar_; }
  QSignalSpy& clicks() { return *clicks_; }

  void Paint() { bar_->repaint(); }
  QImage Item(int n) const { return bar_->Buffer().copy(bar_->ItemRect(n).toAlignedRect()); }
  QImage Whole() const { return bar_->Buffer(); }

  void Move(double x, double y = 30, Qt::MouseButtons held = Qt::NoButton) {
    Send(QEvent::MouseMove, x, y, Qt::NoButton, held);
  }
  void Press(double x, double y = 30) {
    Send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
  }
  void Release(double x, double y = 30) {
    Send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
  }
  void Click(double x, double y = 30) {
    Move(x, y);
    Press(x, y);
    Release(x, y);
  }
  void Leave() {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar_, &leave);
  }

 private:
  void Send(QEvent::Type type, double x, double y, Qt::MouseButton button,
            Qt::MouseButtons buttons) {
    const QPointF pos(x, y);
    QMouseEvent event(type, pos, bar_->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar_, &event);
  }

  QWidget window_;
  NavBar* bar_ = nullptr;
  std::unique_ptr<QSignalSpy> clicks_;
};

// The clicks reported so far, in order.
QList<int> Reported(QSignalSpy& spy) {
  QList<int> items;
  for (const QList<QVariant>& args : spy) items.append(args.at(0).toInt());
  return items;
}

// Item numbers whose area differs between two buffers, plus 0 when anything outside the items
// differs.
QList<int> ChangedItems(const NavBar& bar, const QImage& before, const QImage& after) {
  QList<int> changed;
  QImage outside = after;
  for (int n = 1; n <= bar.ItemCount(); ++n) {
    const QRect r = bar.ItemRect(n).toAlignedRect();
    if (before.copy(r) != after.copy(r)) changed.append(n);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) outside.setPixel(x, y, before.pixel(x, y));
  }
  if (outside != before) changed.append(0);
  return changed;
}

TEST(NavBarHitTest, OnlyTheInsideOfAnItemHits) {
  BarWindow w;
  const struct {
    double x;
    int item;
  } cases[] = {
      {5, 0},                              // left edge of item 1
      {5 + 1e-8, 0},                       // within the tolerance of the edge
      {5 + 1e-6, 1},                       // beyond it
      {6, 1},        {69.9, 1}, {70, 0},   // right edge
      {72, 0},                             // gap
      {75, 0},       {76, 2},   {352, 0},  // the separator stands in a gap
      {489, 7},      {490, 0},  {600, 0}, {-3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(w.bar().HitTest(c.x), c.item) << "x = " << c.x;
}

TEST(NavBarHitTest, ItemRectanglesFollowTheGapRule) {
  BarWindow w;
  ASSERT_EQ(w.bar().ItemCount(), 7);
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(w.bar().ItemRect(n), QRectF(5 + (n - 1) * 70, 0, 65, 58)) << "item " << n;
  }
  EXPECT_TRUE(w.bar().ItemRect(0).isNull());
  EXPECT_TRUE(w.bar().ItemRect(8).isNull());
}

TEST(NavBarHitTest, TheStripBelowTheItemsBelongsToTheItemAbove) {
  BarWindow w;
  BarWindow plain(false);
  w.Move(110, 63);
  EXPECT_EQ(w.bar().HoverIndex(), 2);
  EXPECT_NE(w.Item(2), plain.Item(2));
  w.Press(250, 63);
  w.Release(250, 63);
  EXPECT_EQ(Reported(w.clicks()), QList<int>{4});
}

TEST(NavBarTest, StartsWithItemOneSelectedAndNoClick) {
  BarWindow w;
  BarWindow plain(false);
  EXPECT_EQ(w.bar().SelectedIndex(), 1);
  EXPECT_TRUE(w.bar().IsItemSelected(1));
  EXPECT_EQ(w.clicks().count(), 0);
  EXPECT_EQ(plain.bar().SelectedIndex(), 0);
  // The selected look differs from the normal one; every other item looks normal.
  EXPECT_NE(w.Item(1), plain.Item(1));
  for (int n = 2; n <= 7; ++n) EXPECT_EQ(w.Item(n), plain.Item(n)) << "item " << n;
}

TEST(NavBarTest, ClickingTheSelectedItemReportsNothing) {
  BarWindow w;
  const QImage selected = w.Item(1);
  w.Click(40);
  w.Click(40);
  EXPECT_EQ(w.clicks().count(), 0);
  EXPECT_EQ(w.bar().SelectedIndex(), 1);
  EXPECT_EQ(w.Item(1), selected);
}

TEST(NavBarTest, ClickingAnotherItemMovesTheSelectionAndReportsItOnce) {
  BarWindow w;
  BarWindow plain(false);
  const QImage selectedOne = w.Item(1);
  w.Click(180);
  EXPECT_EQ(Reported(w.clicks()), QList<int>{3});
  EXPECT_EQ(w.bar().SelectedIndex(), 3);
  EXPECT_FALSE(w.bar().IsItemSelected(1));
  EXPECT_EQ(w.Item(1), plain.Item(1));
  EXPECT_NE(w.Item(3), plain.Item(3));

  // What the click drew item by item is what a full rebuild draws.
  const QImage afterClick = w.Whole();
  w.bar().RequestRedraw();
  w.Paint();
  EXPECT_EQ(w.Whole(), afterClick);

  // Back to item 1: reported once more, and item 1 looks as it did at start-up.
  w.Click(40);
  EXPECT_EQ(Reported(w.clicks()), (QList<int>{3, 1}));
  EXPECT_EQ(w.Item(1), selectedOne);
  EXPECT_EQ(w.Item(3), plain.Item(3));
}

TEST(NavBarTest, ClicksOutsideTheItemsDoNothing) {
  BarWindow w;
  const QImage before = w.Whole();
  for (double x : {2.0, 5.0, 72.0, 352.0, 490.0, 650.0}) w.Click(x);
  EXPECT_EQ(w.clicks().count(), 0);
  EXPECT_EQ(w.bar().SelectedIndex(), 1);
  EXPECT_EQ(w.Whole(), before);
}

TEST(NavBarTest, HoverRedrawsOnlyTheItemsItLeavesAndEnters) {
  BarWindow w;
  BarWindow plain(false);
  const QImage baseline = w.Whole();

  w.Move(110);
  EXPECT_EQ(ChangedItems(w.bar(), baseline, w.Whole()), QList<int>{2});
  const QImage hoverTwo = w.Item(2);
  const QImage onTwo = w.Whole();

  w.Move(120);  // still item 2: nothing changes
  EXPECT_EQ(w.Whole(), onTwo);

  w.Move(180);
  EXPECT_EQ(ChangedItems(w.bar(), onTwo, w.Whole()), (QList<int>{2, 3}));
  EXPECT_EQ(w.Item(2), plain.Item(2));
  EXPECT_NE(w.Item(3), plain.Item(3));

  // Into the gap, right of the last item, and out of the bar: the hover look goes, nothing else
  // is drawn.
  w.Move(142);
  EXPECT_EQ(w.bar().HoverIndex(), 0);
  EXPECT_EQ(w.Whole(), baseline);
  w.Move(110);
  EXPECT_EQ(w.Item(2), hoverTwo);
  w.Move(495);
  EXPECT_EQ(w.Whole(), baseline);
  w.Move(110);
  w.Leave();
  EXPECT_EQ(w.bar().HoverIndex(), 0);
  EXPECT_EQ(w.Whole(), baseline);
}

TEST(NavBarTest, TheSelectedItemNeverShowsTheHoverLook) {
  BarWindow w;
  const QImage baseline = w.Whole();
  w.Move(40);
  EXPECT_EQ(w.bar().HoverIndex(), 1);
  EXPECT_EQ(w.Whole(), baseline);
}

TEST(NavBarTest, PressingTheSelectedItemShowsThePressedLookUntilRelease) {
  BarWindow w;
  const QImage selected = w.Item(1);
  w.Move(40);
  w.Press(40);
  const QImage pressed = w.Item(1);
  EXPECT_NE(pressed, selected);
  w.Move(45, 30, Qt::LeftButton);
  EXPECT_EQ(w.Item(1), pressed);
  w.Release(45);
  EXPECT_EQ(w.Item(1), selected);
  EXPECT_EQ(w.clicks().count(), 0);

  // Leaving the item while pressed also ends the pressed look.
  w.Press(40);
  w.Move(110, 30, Qt::LeftButton);
  EXPECT_EQ(w.Item(1), selected);
}

TEST(NavBarTest, PressOnOneItemAndReleaseOnAnotherClicksTheSecond) {
  BarWindow w;
  BarWindow plain(false);
  w.Move(110);
  const QImage hover = w.Item(2);
  w.Press(110);
  const QImage pressed = w.Item(2);
  EXPECT_NE(pressed, hover);
  EXPECT_NE(pressed, plain.Item(2));
  EXPECT_EQ(w.clicks().count(), 0);

  w.Move(250, 30, Qt::LeftButton);
  EXPECT_EQ(w.Item(2), plain.Item(2));
  w.Release(250);
  EXPECT_EQ(Reported(w.clicks()), QList<int>{4});
  EXPECT_EQ(w.bar().SelectedIndex(), 4);
  EXPECT_EQ(w.Item(1), plain.Item(1));
  EXPECT_EQ(w.Item(2), plain.Item(2));
  EXPECT_NE(w.Item(4), plain.Item(4));
}

TEST(NavBarTest, TheSeparatorSurvivesHoverRedraws) {
  BarWindow w;
  const QImage start = w.Whole();
  const QImage column = start.copy(352, 0, 1, start.height());
  // A line of black at alpha 80 over the back colour from y = 4 down to the item height.
  EXPECT_EQ(QColor(start.pixel(352, 2)), kBack);
  const QColor line(start.pixel(352, 30));
  EXPECT_NEAR(line.red(), 179 * 175 / 255, 2);
  EXPECT_NEAR(line.green(), 71 * 175 / 255, 2);
  EXPECT_NEAR(line.blue(), 24 * 175 / 255, 2);
  EXPECT_EQ(QColor(start.pixel(351, 30)), kBack);
  EXPECT_EQ(QColor(start.pixel(353, 30)), kBack);

  for (int round = 0; round < 40; ++round) {
    w.Move(300);
    w.Move(360);
    w.Move(352);
    w.Move(390, 60);
  }
  w.Click(300);
  w.Click(400);
  EXPECT_EQ(Reported(w.clicks()), (QList<int>{5, 6}));
  EXPECT_EQ(w.Whole().copy(352, 0, 1, start.height()), column);
}

TEST(NavBarTest, RequestRedrawDropsTheHoverLook) {
  BarWindow w;
  const QImage baseline = w.Whole();
  w.Move(110);
  const QImage hover = w.Item(2);
  ASSERT_NE(w.Whole(), baseline);

  w.bar().RequestRedraw();
  w.Paint();
  EXPECT_EQ(w.Whole(), baseline);
  // The mouse is still over item 2: its next move there shows the hover look again.
  w.Move(112);
  EXPECT_EQ(w.Item(2), hover);
}

TEST(NavBarTest, ResizingRebuildsTheBar) {
  BarWindow w;
  const QImage baseline = w.Whole();
  w.Move(110);
  w.bar().resize(736, 70);
  w.Paint();
  ASSERT_EQ(w.Whole().height(), 70);
  EXPECT_EQ(w.Whole().copy(0, 0, 703, 64), baseline);
  EXPECT_EQ(QColor(w.Whole().pixel(100, 68)), kBack);
}

TEST(NavBarTest, PaintsTheBackColourAndWhiteCaptionsAcrossTheWindow) {
  BarWindow w;
  // The bar paints every pixel itself (no background erase) and follows the mouse without a
  // button held, so hover looks show in the real window.
  EXPECT_TRUE(w.bar().testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_TRUE(w.bar().hasMouseTracking());
  const QImage buffer = w.Whole();
  EXPECT_EQ(buffer.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(buffer.size(), QSize(703, 64));  // the window's width, the bar's height
  for (QPoint p : {QPoint(0, 0), QPoint(2, 30), QPoint(600, 10), QPoint(702, 63), QPoint(100, 60)})
    EXPECT_EQ(QColor(buffer.pixel(p)), kBack) << p.x() << "," << p.y();

  // Every item shows its icon in the icon square and a white caption below it.
  for (int n = 1; n <= 7; ++n) {
    const QImage item = w.Item(n);
    int iconPixels = 0;
    int whiteCaptionPixels = 0;
    for (int y = 0; y < item.height(); ++y) {
      for (int x = 0; x < item.width(); ++x) {
        const QColor c(item.pixel(x, y));
        const bool inIcon = x >= 15 && x < 50 && y >= 3 && y < 38;
        if (inIcon && c != kBack) ++iconPixels;
        if (y >= 41 && c.red() > 240 && c.green() > 240 && c.blue() > 240) ++whiteCaptionPixels;
      }
    }
    EXPECT_GT(iconPixels, 200) << "item " << n;
    EXPECT_GT(whiteCaptionPixels, 20) << "item " << n;
  }

  // The screen shows the buffer; where the bar reaches past its window it shows the back colour.
  const QImage screen = w.bar().grab().toImage().convertToFormat(buffer.format());
  ASSERT_EQ(screen.size(), QSize(736, 64));
  EXPECT_EQ(screen.copy(0, 0, 703, 64), buffer);
  EXPECT_EQ(QColor(screen.pixel(720, 30)), kBack);
}

TEST(NavBarTest, CaptionFontCoversChinese) {
  const QString family = QFontInfo(CaptionFont()).family();
  EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
      << family.toStdString();
  EXPECT_EQ(CaptionFont().pixelSize(), 12);
}

TEST(NavBarTest, WindowsColourValuesSwapRedAndBlue) {
  const struct {
    quint32 value;
    QColor colour;
  } cases[] = {
      {0x1847B3, QColor(179, 71, 24)},
      {0xFFFFFF, QColor(255, 255, 255)},
      {0x0000FF, QColor(255, 0, 0)},
      {0xFF0000, QColor(0, 0, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(ColourFromWindows(c.value), c.colour) << c.value;
  EXPECT_EQ(ColourFromWindows(0x0000FF, 80).alpha(), 80);

  // The bar draws with the colours it is given.
  QWidget window;
  window.resize(300, 60);
  NavBar bar(&window);
  bar.setGeometry(0, 0, 300, 60);
  bar.AttachToWindow(40, 50, 0xFFFFFF, 0xFF0000, true);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  bar.repaint();
  EXPECT_EQ(QColor(bar.Buffer().pixel(200, 20)), QColor(0, 0, 255));
}

TEST(NavBarTest, CheckBoxModeTogglesToggleableItemsAndReportsEveryClick) {
  QWidget window;
  window.resize(300, 60);
  NavBar bar(&window);
  QSignalSpy clicks(&bar, &NavBar::itemClicked);
  bar.setGeometry(0, 0, 300, 60);
  bar.AttachToWindow(65, 58, 0xFFFFFF, 0x1847B3, false);
  NavItem item = ProgramNavItem(2);
  bar.AddItem(item);
  item.toggleable = true;
  bar.AddItem(item);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  bar.repaint();
  EXPECT_FALSE(bar.IsItemSelected(1));

  auto click = [&bar](double x) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(x, 20), bar.mapToGlobal(QPointF(x, 20)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(&bar, &e);
    }
  };
  click(40);
  click(110);
  EXPECT_FALSE(bar.IsItemSelected(1));
  EXPECT_TRUE(bar.IsItemSelected(2));
  click(110);
  EXPECT_FALSE(bar.IsItemSelected(2));
  EXPECT_EQ(clicks.count(), 3);
}

TEST(NavBarTest, TooltipsOnlyForItemsWithATip) {
  QWidget window;
  window.resize(300, 60);
  NavBar bar(&window);
  bar.setGeometry(0, 0, 300, 60);
  bar.AttachToWindow(65, 58, 0xFFFFFF, 0x1847B3, true);
  NavItem item = ProgramNavItem(1);
  bar.AddItem(item);
  item.tip = QStringLiteral("回到开始页面");
  bar.AddItem(item);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  auto ask = [&bar](QPoint pos) {
    QHelpEvent help(QEvent::ToolTip, pos, bar.mapToGlobal(pos));
    QApplication::sendEvent(&bar, &help);
  };
  ask(QPoint(40, 20));
  EXPECT_FALSE(QToolTip::isVisible());
  ask(QPoint(110, 20));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), item.tip);
  QToolTip::hideText();
}

TEST(NavBarTest, TheProgramsBarHasNoTooltips) {
  BarWindow w;
  for (int n = 1; n <= 7; ++n) {
    const QPoint pos = w.bar().ItemRect(n).center().toPoint();
    QHelpEvent help(QEvent::ToolTip, pos, w.bar().mapToGlobal(pos));
    QApplication::sendEvent(&w.bar(), &help);
    EXPECT_FALSE(QToolTip::isVisible()) << "item " << n;
  }
}

// A picture that is not one colour throughout.
bool HasDetail(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// The bar from the keyboard alone: Tab reaches it, arrows, Home and End move the focus frame
// between the items (wrapping at the ends), Enter and Space pick the framed item.
TEST(NavBarTest, KeyboardMovesBetweenTheItemsAndPicksOne) {
  BarWindow w;
  NavBar& bar = w.bar();
  EXPECT_EQ(bar.focusPolicy(), Qt::TabFocus);  // a click leaves the focus where it was
  bar.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(bar.window()));
  bar.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(apptest::WaitFor([&] { return bar.hasFocus(); }));
  EXPECT_EQ(bar.FocusIndex(), 1);  // starts on the selected item

  struct Step {
    Qt::Key key;
    int focus;
    int selected;
    QList<int> clicks;  // everything reported so far
  };
  const Step steps[] = {
      {Qt::Key_Right, 2, 1, {}},  {Qt::Key_Down, 3, 1, {}},      {Qt::Key_Return, 3, 3, {3}},
      {Qt::Key_Space, 3, 3, {3}},                              // already selected
      {Qt::Key_End, 7, 3, {3}},   {Qt::Key_Right, 1, 3, {3}},  // wraps to the first
      {Qt::Key_Left, 7, 3, {3}},  {Qt::Key_Home, 1, 3, {3}},     {Qt::Key_Up, 7, 3, {3}},
      {Qt::Key_Left, 6, 3, {3}},  {Qt::Key_Space, 6, 6, {3, 6}}, {Qt::Key_Enter, 6, 6, {3, 6}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    QTest::keyClick(&bar, step.key);
    EXPECT_EQ(bar.FocusIndex(), step.focus) << "step " << i;
    EXPECT_EQ(bar.SelectedIndex(), step.selected) << "step " << i;
    EXPECT_EQ(Reported(w.clicks()), step.clicks) << "step " << i;
  }
  // The framed item is drawn with a frame while the bar has the focus, and without once it goes.
  const QImage framed = bar.grab().toImage();
  bar.clearFocus();
  ASSERT_TRUE(apptest::WaitFor([&] { return !bar.hasFocus(); }));
  EXPECT_EQ(bar.FocusIndex(), 0);
  EXPECT_NE(bar.grab().toImage(), framed);
}

// Tab and Backtab leave the bar for the widgets before and after it, as everywhere else.
TEST(NavBarTest, TabLeavesTheBar) {
  QWidget window;
  auto* before = new QLineEdit(&window);
  auto* bar = new NavBar(&window);
  bar->setGeometry(0, 30, 736, 64);
  SetUpProgramNavBar(*bar);
  auto* after = new QLineEdit(&window);
  after->move(0, 100);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  bar->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(bar->hasFocus());
  QTest::keyClick(bar, Qt::Key_Right);
  QTest::keyClick(bar, Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
  bar->setFocus(Qt::TabFocusReason);
  QTest::keyClick(bar, Qt::Key_Backtab);
  EXPECT_TRUE(before->hasFocus());
}

// Assistive technology sees one tab per item, named by its caption; the selected one is marked
// and pressing a tab picks it.
TEST(NavBarTest, EachItemIsAnAccessibleTab) {
  BarWindow w;
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&w.bar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::PageTabList);
  ASSERT_EQ(bar->childCount(), 7);
  const QStringList captions = {"开始页面", "单个采集", "列表采集", "店铺采集",
                                "下载配置", "使用帮助", "退出系统"};
  for (int i = 0; i < 7; ++i) {
    QAccessibleInterface* item = bar->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::PageTab);
    EXPECT_EQ(item->text(QAccessible::Name), captions[i]);
    EXPECT_EQ(item->state().selected, i == 0) << i;
    EXPECT_EQ(bar->indexOfChild(item), i);
    EXPECT_EQ(item->parent(), bar);
    EXPECT_EQ(item->rect().size(), w.bar().ItemRect(i + 1).toAlignedRect().size());
  }
  // The item under a point of the screen.
  const QPoint onFourth = w.bar().mapToGlobal(w.bar().ItemRect(4).center().toPoint());
  EXPECT_EQ(bar->childAt(onFourth.x(), onFourth.y()), bar->child(3));

  QAccessibleActionInterface* press = bar->child(3)->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(Reported(w.clicks()), QList<int>{4});
  EXPECT_TRUE(bar->child(3)->state().selected);
  EXPECT_FALSE(bar->child(0)->state().selected);
}

TEST(ArtTest, NavigationIconsHaveTheirSizesAndTransparentCorners) {
  QList<QImage> icons;
  for (int n = 1; n <= 7; ++n) {
    const QImage icon = NavIcon(n);
    const int size = n == 1 ? 256 : 128;
    ASSERT_EQ(icon.size(), QSize(size, size)) << "item " << n;
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "item " << n;
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, 0)), 0) << "item " << n;
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2 + size / 8)), 255) << "item " << n;
    EXPECT_EQ(icon, NavIcon(n)) << "item " << n << " is drawn the same every time";
    for (const QImage& other : icons) EXPECT_NE(icon.scaled(128, 128), other.scaled(128, 128));
    icons.append(icon);
  }
  EXPECT_TRUE(NavIcon(0).isNull());
  EXPECT_TRUE(NavIcon(8).isNull());
}

TEST(ArtTest, ModeBannersKeepTheTextAreaPlain) {
  QList<QImage> banners;
  for (int entry = 1; entry <= 6; ++entry) {
    const QImage banner = ModeBanner(entry);
    ASSERT_EQ(banner.size(), QSize(704, 38)) << "entry " << entry;
    EXPECT_FALSE(banner.hasAlphaChannel());
    EXPECT_TRUE(HasDetail(banner.copy(0, 0, 150, 38))) << "entry " << entry;
    for (int y = 0; y < 38; ++y) {
      const QImage row = banner.copy(150, y, 554, 1);
      EXPECT_FALSE(HasDetail(row)) << "entry " << entry << " row " << y;
    }
    for (const QImage& other : banners) EXPECT_NE(banner, other);
    banners.append(banner);
  }
  EXPECT_TRUE(ModeBanner(0).isNull());
  EXPECT_TRUE(ModeBanner(7).isNull());
}

TEST(ArtTest, SplashPictureAndApplicationIcon) {
  const QImage splash = SplashPicture();
  EXPECT_EQ(splash.size(), QSize(460, 280));
  EXPECT_TRUE(HasDetail(splash));
  EXPECT_EQ(splash, SplashPicture());

  const QIcon icon = AppIcon();
  for (int size : {16, 32, 48, 256}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    const QImage image = icon.pixmap(size).toImage();
    EXPECT_EQ(image.size(), QSize(size, size));
    EXPECT_TRUE(HasDetail(image)) << size;
  }
}

}  // namespace
}  // namespace app

// The window tests need a QApplication; they draw on the offscreen platform unless told otherwise
// (also when the build lists the tests).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
