// The navigation bar across the top of the main window: a row of owner-drawn icon buttons that
// behaves like radio buttons. The bar paints into an off-screen image (at the device pixel ratio
// it is shown at) and copies from it on every paint; hover and pressed looks are drawn straight
// into that image for the items concerned.
//
// From the keyboard: Tab gives the bar the focus (a click does not take it); the arrow keys, Home
// and End move a focus frame between the items (it shows from the first key on), and Enter or
// Space picks the framed item as a click would. Assistive technology sees a tab list with one tab
// per item, named by its caption, the selected one marked.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace app {

// One button of the bar. The bar keeps its own copy, so a caller may reuse one record.
struct NavItem {
  QImage icon;              // drawn scaled into the icon square; a null image draws no picture
  QString caption;          // text under (or beside) the icon
  QString tip;              // tooltip text; empty means no tooltip
  bool iconBeside = false;  // icon left of the caption instead of above it
  bool toggleable = false;  // in check-box mode a click toggles `selected`
  bool selected = false;    // drawn with the selected look
};

// Windows colour value 0x00BBGGRR to a Qt colour with the given alpha.
QColor ColourFromWindows(quint32 colour, int alpha = 255);

// The caption font: "宋体" at 12 pixels, falling back to an installed CJK face.
QFont CaptionFont();

// Rounded rectangle outline; r (clamped to 1..100) is the size of each corner arc's bounding
// square.
void AddRoundRect(QPainterPath& path, double x, double y, double w, double h, double r);

// Tab outline: up the left side, rounded top corners, down the right side, left open at the bottom
// (filling closes it along the bottom edge).
void AddTabShape(QPainterPath& path, int x, int y, int w, int h, int r);

class NavBar : public QWidget {
  Q_OBJECT

 public:
  explicit NavBar(QWidget* parent = nullptr);

  // itemWidth/itemHeight in pixels, colours as Windows colour values 0x00BBGGRR; the buffer is as
  // wide as the parent's client area and as high as the bar. Forgets every item and separator.
  void AttachToWindow(int itemWidth, int itemHeight, quint32 textColour, quint32 backColour,
                      bool radioMode);
  void AddItem(const NavItem& item);
  void AddSeparator(int afterItem);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  int SelectedIndex() const { return selectedIndex_; }  // 1-based, 0 = none
  int HitTest(double x) const;      // 1-based item under x (y is ignored), 0 = none
  QRectF ItemRect(int item) const;  // empty for an unknown item
  bool IsItemSelected(int item) const;
  int HoverIndex() const { return hoverIndex_; }
  int FocusIndex() const { return focusIndex_; }  // the item the keyboard is on, 0 = none
  QString Caption(int item) const;                // empty for an unknown item
  // What a click on the item does (selection, redraw, itemClicked); unknown items do nothing.
  void Activate(int item);

  // Marks the buffer dirty and schedules a paint that rebuilds it whole (dropping hover and pressed
  // looks). The main window calls it when it is activated and when it loses the focus.
  void RequestRedraw();

  QImage Buffer() const { return buffer_; }  // the off-screen buffer as last painted

 signals:
  // A click on an item that was not selected yet; never for the already selected item in radio
  // mode, never while the bar is being set up.
  void itemClicked(int item);
  // Item `item` (1-based) was picked, also when it was selected already; for assistive technology.
  void itemSelected(int item);
  // The keyboard's item moved to `item` while the bar has the focus.
  void keyboardItemChanged(int item);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ResetBar();
  void RebuildBuffer();
  void PaintBackground(QPainter& painter) const;
  void PaintBackgroundRect(QPainter& painter, double x, double y, double w, double h) const;
  // Draws the decoration and content of item n over whatever `painter` already holds there.
  void DrawItem(int n, QPainter& painter, bool hover, bool pressed) const;
  // Refills item n's area of the buffer, draws the item into it and sends that rectangle to the
  // screen.
  void DrawItemToScreen(int n, bool hover, bool pressed);
  void RedrawItem(int n) { DrawItemToScreen(n, false, false); }
  void OnMouseMove(double x);
  void OnClick(double x);
  void OnHoverChange(int n);
  void MoveFocus(int item);
  QImage ScaledIcon(int n, int size) const;

  int itemWidth_ = 0;
  int itemHeight_ = 0;
  QColor textColour_;
  QColor backColour_;
  QList<NavItem> items_;
  QList<int> separators_;
  QList<QRectF> rects_;
  mutable QList<QImage> scaledIcons_;  // icons scaled once to the icon square
  int hoverIndex_ = 0;
  int lastHoverDrawn_ = 0;
  bool radioMode_ = false;
  int selectedIndex_ = 0;
  int focusIndex_ = 0;
  bool focusFrame_ = false;  // the keyboard was used on the bar since it got the focus
  bool dirty_ = true;
  QImage buffer_;
};

// The program's item n (1..7): caption and icon, everything else at its default.
NavItem ProgramNavItem(int n);

// Builds the program's bar as start-up does: AttachToWindow(65, 58, 0xFFFFFF, 0x1847B3, true), the
// seven items with their captions and icons, separator after item 5. The caller places the bar
// (0,0 with size 736x64 on the main window).
void SetUpProgramNavBar(NavBar& bar);

}  // namespace app
