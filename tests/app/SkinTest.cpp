/*
 * Tests the colour skin from its colour rule up to its sliders. ShiftColour is checked against a
 * table of hue turns, saturation and brightness moves and clamping. Skin is attached over a small
 * window to show that it replaces the application palette and the colour tokens of its style
 * sheet, leaves the navigation bar's own drawing alone, and gives both back when it goes out of
 * scope or cannot load its sheet. SkinSliders is checked for placement, ranges and the rule that
 * only a left-button release applies a shift.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "AppTestSupport.h"
#include "app/look/NavBar.h"
#include "app/look/Skin.h"
#include "app/look/SkinSliders.h"
#include "support/TempDir.h"

namespace app {

// gtest calls this overload to print an HsvShift when an EXPECT_EQ on two shifts fails, so
// failures show the three numbers.
void PrintTo(const HsvShift& shift, std::ostream* out) {
  *out << "{" << shift.hue << ", " << shift.saturation << ", " << shift.brightness << "}";
}

namespace {

struct ShiftCase {
  const char* what;
  QColor in;
  HsvShift shift;
  QColor out;
};

// Worked row: (200,100,50) has V 200, min 50, delta 150, hue 60×50/150 = 20; turned by 180 it is
// hue 200 with the same V and S, giving (50,150,200). Saturation 100 at hue 20 drops the minimum
// to 0 and puts green at 200×(20/60) ≈ 67. Brightness +10 on grey 128 gives 128 + (255−128)/10 ≈
// 141.
TEST(ShiftColourTest, Table) {
  const ShiftCase cases[] = {
      {"no shift keeps the colour", QColor(200, 100, 50), {0, 0, 0}, QColor(200, 100, 50)},
      {"red turned half way is cyan", QColor(255, 0, 0), {180, 0, 0}, QColor(0, 255, 255)},
      {"hue turns past 360", QColor(255, 0, 0), {540, 0, 0}, QColor(0, 255, 255)},
      {"a negative hue turns back", QColor(0, 0, 255), {-120, 0, 0}, QColor(0, 255, 0)},
      {"hue 20 turned by 180 is hue 200", QColor(200, 100, 50), {180, 0, 0}, QColor(50, 150, 200)},
      {"saturation -100 gives grey of the same brightness",
       QColor(200, 100, 50),
       {0, -100, 0},
       QColor(200, 200, 200)},
      {"saturation +100 gives the full colour",
       QColor(200, 100, 50),
       {0, 100, 0},
       QColor(200, 67, 0)},
      {"saturation beyond 100 counts as 100",
       QColor(200, 100, 50),
       {0, 150, 0},
       QColor(200, 67, 0)},
      {"brightness -50 halves the value", QColor(200, 100, 50), {0, 0, -50}, QColor(100, 50, 25)},
      {"brightness -100 is black", QColor(200, 100, 50), {0, 0, -100}, QColor(0, 0, 0)},
      {"brightness +100 of grey is white",
       QColor(128, 128, 128),
       {0, 0, 100},
       QColor(255, 255, 255)},
      {"brightness +10 of grey moves a tenth of the way up",
       QColor(128, 128, 128),
       {0, 0, 10},
       QColor(141, 141, 141)},
      {"grey has no hue to turn or saturate",
       QColor(128, 128, 128),
       {90, 50, 0},
       QColor(128, 128, 128)},
      {"alpha is kept", QColor(200, 100, 50, 77), {180, 0, 0}, QColor(50, 150, 200, 77)},
  };
  // Comparing rgba() makes alpha part of every check, which the last row relies on.
  for (const ShiftCase& c : cases) {
    const QColor out = ShiftColour(c.in, c.shift);
    EXPECT_EQ(out.rgba(), c.out.rgba())
        << c.what << ": got " << out.name(QColor::HexArgb).toStdString() << ", expected "
        << c.out.name(QColor::HexArgb).toStdString();
  }
}

// (240,232,224) has delta 16 and hue 60×(232−224)/16 = 30; the start-up shift {180,−14,10} turns
// it to 210, lowers saturation and raises value.
TEST(ShiftColourTest, StartupShiftTurnsWarmGreysCool) {
  const QColor warm(240, 232, 224);  // hue 30
  const QColor cool = ShiftColour(warm, Skin::kStartupShift);
  EXPECT_EQ(cool.hsvHue(), 210);
  EXPECT_LT(cool.hsvSaturation(), warm.hsvSaturation());
  EXPECT_GT(cool.value(), warm.value());
}

// A window of the program in small: a navigation bar over a button and a plain child widget.
class SkinWindow {
 public:
  // The EXPECT inside the constructor fails the calling test if the window never becomes exposed,
  // so later grabs show real pixels.
  SkinWindow() {
    window.resize(703, 200);
    bar = new NavBar(&window);
    bar->setGeometry(0, 0, 736, 64);
    SetUpProgramNavBar(*bar);
    button = new QPushButton(QStringLiteral("删除"), &window);
    button->setGeometry(20, 120, 76, 30);
    panel = new QWidget(&window);
    panel->setGeometry(120, 120, 50, 30);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // A second pass handles events that handlers posted during the first, such as palette and style
  // changes passed on to children.
  static void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }

  QWidget window;
  NavBar* bar;
  QPushButton* button;
  QWidget* panel;
};

class SkinTest : public ::testing::Test {
 protected:
  // Compares against the values captured when the fixture was built, before any Skin existed, so a
  // test that leaves a skin applied fails here.
  void TearDown() override {
    // Every test leaves the program as plain as it found it.
    EXPECT_EQ(QApplication::palette(), plainPalette_);
    EXPECT_EQ(qApp->styleSheet(), plainStyleSheet_);
  }

  const QPalette plainPalette_ = QApplication::palette();
  const QString plainStyleSheet_ = qApp->styleSheet();
};

TEST_F(SkinTest, AttachAppliesPaletteAndStyleSheetAndDetachRestores) {
  SkinWindow w;
  const QImage plainButton = w.button->grab().toImage();
  {
    // Leaving this block destroys the skin; the grab after the block and TearDown show that this
    // restores the plain look.
    Skin skin;
    ASSERT_TRUE(skin.Attach());
    EXPECT_TRUE(skin.IsAttached());
    skin.ApplyStartupShift();
    SkinWindow::Settle();
    EXPECT_EQ(skin.Shift(), (HsvShift{180, -14, 10}));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              ShiftColour(QColor(0xF0, 0xE8, 0xE0), Skin::kStartupShift));
    EXPECT_EQ(w.panel->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
    // Every colour token of the template was replaced by a shifted colour.
    const QString sheet = qApp->styleSheet();
    EXPECT_FALSE(sheet.isEmpty());
    EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.toStdString();
    // 0xEAEDCF is one colour of the template; finding its shifted name shows the tokens were
    // shifted, not just removed.
    EXPECT_TRUE(sheet.contains(ShiftColour(QColor(0xEA, 0xDC, 0xCF), Skin::kStartupShift).name()));
    EXPECT_NE(w.button->grab().toImage(), plainButton);
  }
  SkinWindow::Settle();
  EXPECT_EQ(w.button->grab().toImage(), plainButton);
}

// The bar draws every pixel in its own colours, so no skin shift reaches it.
TEST_F(SkinTest, NavBarPixelsUntouchedByAnyShift) {
  SkinWindow w;
  const QImage before = w.bar->grab().toImage();
  Skin skin;
  ASSERT_TRUE(skin.Attach());
  // {−181,100,−100} is the lowest hue and brightness the sliders can give, and {90,−100,100} the
  // other saturation and brightness limits.
  const HsvShift shifts[] = {Skin::kStartupShift, {0, 0, 0}, {-181, 100, -100}, {90, -100, 100}};
  for (const HsvShift& shift : shifts) {
    skin.AdjustHsv(shift);
    SkinWindow::Settle();
    // Forces the bar to repaint after the palette change, so an unchanged grab means its drawing
    // ignores the palette.
    w.bar->RequestRedraw();
    EXPECT_EQ(w.bar->grab().toImage(), before) << shift.hue << " " << shift.saturation;
    // The rest of the window does follow the skin.
    EXPECT_EQ(w.panel->palette().color(QPalette::Window),
              ShiftColour(QColor(0xF0, 0xE8, 0xE0), shift));
  }
}

TEST_F(SkinTest, SkinThatCannotBeLoadedLeavesAWorkingPlainWindow) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.File("empty.qss"), " \n");
  // One source does not exist and one holds only whitespace; both must make Attach fail.
  const QString sources[] = {QStringLiteral(":/skin/missing.qss"),
                             QString::fromStdString(dir.File("empty.qss"))};
  for (const QString& source : sources) {
    SkinWindow w;
    const QImage plainButton = w.button->grab().toImage();
    Skin skin(source);
    EXPECT_FALSE(skin.Attach()) << source.toStdString();
    EXPECT_FALSE(skin.IsAttached());
    // On a skin that is not attached this changes neither palette nor style sheet, as the checks
    // that follow require.
    skin.ApplyStartupShift();
    SkinWindow::Settle();
    EXPECT_EQ(QApplication::palette(), plainPalette_);
    EXPECT_EQ(qApp->styleSheet(), plainStyleSheet_);
    EXPECT_EQ(w.button->grab().toImage(), plainButton);
    EXPECT_TRUE(w.window.isVisible());
    // A real mouse click still reaches the button, so the failed skin left the window usable.
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
  }
}

// Derives from SkinTest so its TearDown also checks that sliders leave no palette or sheet behind.
class SkinSlidersTest : public SkinTest {
 protected:
  // Sends only a release at the slider's centre, with no press; the tests set the position with
  // setValue first.
  static void Release(QSlider* slider, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);
  }
};

// Positions map to shifts by offset: hue is position − 181, saturation and brightness position −
// 101, as the steps of the next test show (hue 300 gives 119, brightness 0 gives −101).
TEST_F(SkinSlidersTest, PlacesAndRanges) {
  QWidget window;
  Skin skin;
  SkinSliders sliders(skin, &window);
  struct Expected {
    QSlider* slider;
    QRect geometry;
    int maximum;
    int start;
  };
  const Expected table[] = {
      {sliders.Hue(), QRect(760, 88, 125, 20), 361, 180},
      {sliders.Saturation(), QRect(760, 113, 125, 20), 201, 101},
      {sliders.Brightness(), QRect(760, 137, 125, 20), 201, 101},
  };
  for (const Expected& e : table) {
    ASSERT_NE(e.slider, nullptr);
    EXPECT_EQ(e.slider->parentWidget(), &window);
    EXPECT_EQ(e.slider->geometry(), e.geometry);
    EXPECT_EQ(e.slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(e.slider->minimum(), 0);
    EXPECT_EQ(e.slider->maximum(), e.maximum);
    EXPECT_EQ(e.slider->value(), e.start);
    EXPECT_EQ(e.slider->pageStep(), 1);
    EXPECT_EQ(e.slider->singleStep(), 1);
    EXPECT_EQ(e.slider->tickInterval(), 1);
    EXPECT_NE(e.slider->tickPosition(), QSlider::NoTicks);
  }
  EXPECT_EQ(sliders.Stored(), (HsvShift{0, 0, 0}));

  // Off the window (its designed width) they take no focus; inside a wider one they do.
  window.resize(703, 625);
  window.show();
  // At width 703 the sliders, which start at x 760, lie outside the window and take no focus.
  EXPECT_EQ(sliders.Hue()->focusPolicy(), Qt::NoFocus);
  // 900 is wider than 760 + 125 = 885, so every slider is then fully inside and takes strong
  // focus.
  window.resize(900, 625);
  EXPECT_TRUE(apptest::WaitFor([&] { return window.width() == 900; }));
  for (const Expected& e : table) EXPECT_EQ(e.slider->focusPolicy(), Qt::StrongFocus);
}

TEST_F(SkinSlidersTest, ReleaseRuleIgnoresTheStartupShift) {
  QWidget window;
  // 900 wide so the sliders lie inside the window.
  window.resize(900, 200);
  Skin skin;
  ASSERT_TRUE(skin.Attach());
  skin.ApplyStartupShift();
  SkinSliders sliders(skin, &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // Saturation released where it starts, right after start-up: the hue of the start-up shift
  // is lost.
  Release(sliders.Saturation());
  EXPECT_EQ(skin.Shift(), (HsvShift{0, 0, 0}));
  // With a zero shift the window colour is the template's unshifted 0xF0E8E0.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF0, 0xE8, 0xE0));

  struct Step {
    QSlider* slider;
    int position;
    HsvShift expected;
  };
  const Step steps[] = {
      {sliders.Hue(), 300, {119, 0, 0}},
      {sliders.Brightness(), 0, {119, 0, -101}},
      {sliders.Saturation(), 201, {119, 100, -101}},
      {sliders.Hue(), 0, {-181, 100, -101}},
  };
  // Each release changes only its own component and keeps the others stored from earlier releases,
  // so the shift builds up step by step.
  for (const Step& step : steps) {
    // Moving a slider does nothing until it is released.
    const HsvShift before = skin.Shift();
    step.slider->setValue(step.position);
    EXPECT_EQ(skin.Shift(), before);
    Release(step.slider);
    EXPECT_EQ(skin.Shift(), step.expected);
    EXPECT_EQ(sliders.Stored(), step.expected);
  }

  // Only the left button's release counts.
  sliders.Hue()->setValue(181);
  // A right-button release is ignored: the shift stays at the last step's value even though the
  // hue slider has moved to 181.
  Release(sliders.Hue(), Qt::RightButton);
  EXPECT_EQ(skin.Shift(), (HsvShift{-181, 100, -101}));
}

}  // namespace
}  // namespace app
