#include "app/look/NavBar.h"

#include <QBrush>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QRegion>
#include <QToolTip>
#include <algorithm>

#include "app/look/Art.h"

namespace app {

namespace {

constexpr double kTolerance = 1e-7;
constexpr int kGap = 5;     // pixels before each item
constexpr int kCorner = 5;  // corner arc size of borders and tabs

QColor White(int alpha) {
  return QColor(255, 255, 255, alpha);
}
QColor Black(int alpha) {
  return QColor(0, 0, 0, alpha);
}

// Arc of the ellipse inside `box`, angles in degrees measured clockwise on screen from the
// positive x axis; joined to the open figure by a straight line.
void ArcTo(QPainterPath& path, const QRectF& box, double start, double sweep) {
  path.arcTo(box, -start, -sweep);
}

void StrokeRoundRect(QPainter& painter, double x, double y, double w, double h, const QColor& c) {
  QPainterPath path;
  AddRoundRect(path, x, y, w, h, kCorner);
  painter.strokePath(path, QPen(c, 1));
}

}  // namespace

QColor ColourFromWindows(quint32 colour, int alpha) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, alpha);
}

QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

void AddRoundRect(QPainterPath& path, double x, double y, double w, double h, double r) {
  r = std::clamp(r, 1.0, 100.0);
  const double right = x + w;
  const double bottom = y + h;
  const QRectF first(right - r, y, r, r);
  path.arcMoveTo(first, -270);
  ArcTo(path, first, 270, 90);
  ArcTo(path, QRectF(right - r - 1, bottom - r - 1, r + 1, r + 1), 0, 90);
  ArcTo(path, QRectF(x, bottom - r, r, r), 90, 90);
  ArcTo(path, QRectF(x, y, r, r), 180, 90);
  path.closeSubpath();
}

void AddTabShape(QPainterPath& path, int x, int y, int w, int h, int r) {
  path.moveTo(x, y + h);
  path.lineTo(x, y + r);
  ArcTo(path, QRectF(x, y, r, r), 180, 90);
  path.lineTo(x + w - r, y);
  ArcTo(path, QRectF(x + w - r, y, r, r), 270, 90);
  path.lineTo(x + w, y + r);
  path.lineTo(x + w, y + h);
}

NavBar::NavBar(QWidget* parent) : QWidget(parent) {
  // The bar paints every pixel itself from its buffer: no background erase before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
}

QString NavBar::Caption(int item) const {
  return item >= 1 && item <= ItemCount() ? items_[item - 1].caption : QString();
}

void NavBar::ResetBar() {
  dirty_ = true;
  items_.clear();
  rects_.clear();
  scaledIcons_.clear();
  separators_.clear();
  hoverIndex_ = 0;
  lastHoverDrawn_ = 0;
  selectedIndex_ = 0;
  focusIndex_ = 0;
  radioMode_ = false;
  itemWidth_ = 0;
  itemHeight_ = 0;
}

void NavBar::AttachToWindow(int itemWidth, int itemHeight, quint32 textColour, quint32 backColour,
                            bool radioMode) {
  ResetBar();
  itemWidth_ = itemWidth;
  itemHeight_ = itemHeight;
  textColour_ = ColourFromWindows(textColour);
  backColour_ = ColourFromWindows(backColour);
  radioMode_ = radioMode;
  update();
}

void NavBar::AddItem(const NavItem& item) {
  items_.append(item);
  scaledIcons_.append(QImage());
  const int n = ItemCount();
  rects_.append(QRectF((n - 1) * itemWidth_ + kGap * n, 0, itemWidth_, itemHeight_));
  if (radioMode_ && n == 1) {
    // The first item starts selected; no click is reported for it.
    items_[0].selected = true;
    selectedIndex_ = 1;
  }
  dirty_ = true;
  update();
}

void NavBar::AddSeparator(int afterItem) {
  // Item numbers, so a separator may name an item that is added later.
  separators_.append(afterItem);
  dirty_ = true;
  update();
}

int NavBar::HitTest(double x) const {
  for (int i = 0; i < rects_.size(); ++i) {
    const QRectF& r = rects_[i];
    if (x > r.x() + kTolerance && x < r.x() + r.width() - kTolerance) return i + 1;
  }
  return 0;
}

QRectF NavBar::ItemRect(int item) const {
  if (item < 1 || item > ItemCount()) return QRectF();
  return rects_[item - 1];
}

bool NavBar::IsItemSelected(int item) const {
  return item >= 1 && item <= ItemCount() && items_[item - 1].selected;
}

void NavBar::RequestRedraw() {
  dirty_ = true;
  update();
}

void NavBar::PaintBackgroundRect(QPainter& painter, double x, double y, double w, double h) const {
  painter.fillRect(QRectF(x, y, w, h), backColour_);
}

void NavBar::PaintBackground(QPainter& painter) const {
  PaintBackgroundRect(painter, 0, 0, buffer_.deviceIndependentSize().width(),
                      buffer_.deviceIndependentSize().height());
  painter.setPen(QPen(Black(80), 1));
  for (int s : separators_) {
    const double lineX = s * itemWidth_ + kGap * s + 2;
    painter.drawLine(QPointF(lineX, 4), QPointF(lineX, itemHeight_));
  }
}

void NavBar::RebuildBuffer() {
  // As wide as the parent's client area (read again at every rebuild, so a bar attached before its
  // window reached its final size still covers it) and as high as the bar.
  const int w = parentWidget() ? parentWidget()->width() : width();
  // Device pixels, so the bar stays sharp on a scaled screen; the painter works in logical ones.
  const qreal ratio = devicePixelRatioF();
  buffer_ = QImage(qRound(std::max(w, 1) * ratio), qRound(std::max(height(), 1) * ratio),
                   QImage::Format_ARGB32_Premultiplied);
  buffer_.setDevicePixelRatio(ratio);
  buffer_.fill(Qt::transparent);
  QPainter painter(&buffer_);
  PaintBackground(painter);
  for (int i = 1; i <= ItemCount(); ++i) DrawItem(i, painter, false, false);
  dirty_ = false;
  // A rebuild shows only normal and selected looks, so no item carries the hover look any more;
  // the next move over an item draws it again.
  lastHoverDrawn_ = 0;
}

QImage NavBar::ScaledIcon(int n, int size) const {
  const QImage& icon = items_[n - 1].icon;
  if (icon.isNull() || size < 1) return QImage();
  QImage& cached = scaledIcons_[n - 1];
  if (cached.width() != size || cached.height() != size) {
    cached = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return cached;
}

void NavBar::DrawItem(int n, QPainter& painter, bool hover, bool pressed) const {
  const NavItem& item = items_[n - 1];
  const QRectF& rect = rects_[n - 1];
  const int x = static_cast<int>(rect.x());
  const double w = rect.width();
  const double h = rect.height();

  if (hover && !item.selected) {
    // Gloss over the upper half.
    QPainterPath gloss;
    AddTabShape(gloss, x + 1, 1, static_cast<int>(w) - 3, static_cast<int>((h - 2) / 2), kCorner);
    QLinearGradient glossBrush(QPointF(x + 1, 1), QPointF(x + 1, h / 2));
    glossBrush.setColorAt(0, White(120));
    glossBrush.setColorAt(1, White(40));
    glossBrush.setSpread(QGradient::RepeatSpread);
    painter.fillPath(gloss, glossBrush);
    // Glow rising from the bottom edge: the upper half of an ellipse, brightest at the bottom
    // centre and fading out towards its outline.
    const QRectF box(x + 1, 0.65 * h, w - 3, h - 0.35 * h);
    QPainterPath glow;
    glow.arcMoveTo(box, -180);
    ArcTo(glow, box, 180, 180);
    QRadialGradient glowGradient(QPointF(0, 0), 1.0);
    glowGradient.setColorAt(0, White(150));
    glowGradient.setColorAt(1, White(0));
    QBrush glowBrush(glowGradient);
    glowBrush.setTransform(QTransform::fromTranslate(x + w / 2, h).scale(w / 2 - 1, 0.35 * h));
    painter.fillPath(glow, glowBrush);
    StrokeRoundRect(painter, x, 0, w - 1, h - 1, Black(60));
    StrokeRoundRect(painter, x + 1, 1, w - 3, h - 3, White(170));
  } else if (item.selected || pressed) {
    StrokeRoundRect(painter, x, 0, w - 1, h - 1, Black(60));
    StrokeRoundRect(painter, x + 1, 1, w - 3, h - 3, White(80));
    const int g = pressed ? static_cast<int>(h) - 2 : static_cast<int>(h / 2);
    QPainterPath gloss;
    AddTabShape(gloss, x + 1, 1, static_cast<int>(w) - 3, g, kCorner);
    QLinearGradient glossBrush(QPointF(x + 1, 1), QPointF(x + 1, g));
    glossBrush.setColorAt(0, White(pressed ? 0 : 100));
    glossBrush.setColorAt(1, White(pressed ? 100 : 0));
    painter.fillPath(gloss, glossBrush);
  }

  // Content: the icon scaled into its square and the caption, centred.
  const double iconSize = (h - 13) * 0.8;
  QRectF iconBox;
  QRectF captionBox;
  int align = Qt::AlignHCenter | Qt::AlignTop;
  if (item.iconBeside) {
    iconBox = QRectF(x + 0.05 * h, (h - iconSize) / 2, iconSize, iconSize);
    captionBox = QRectF(iconBox.right() + 2, 0, x + w - iconBox.right() - 2, h);
    align = Qt::AlignLeft | Qt::AlignVCenter;
  } else {
    iconBox = QRectF(x + (w - iconSize) / 2, 0.05 * h, iconSize, iconSize);
    captionBox = QRectF(x, 0.05 * h + iconSize + 2, w, h - iconSize);
  }
  const QImage icon = ScaledIcon(n, qRound(iconSize * buffer_.devicePixelRatio()));
  if (!icon.isNull()) painter.drawImage(iconBox, icon);  // scaled from device pixels
  if (!item.caption.isEmpty()) {
    painter.setFont(CaptionFont());
    painter.setPen(textColour_);
    painter.drawText(captionBox, align | Qt::TextWordWrap, item.caption);
  }
}

void NavBar::DrawItemToScreen(int n, bool hover, bool pressed) {
  if (n < 1 || n > ItemCount()) return;
  if (dirty_ || buffer_.isNull()) RebuildBuffer();
  const QRectF& rect = rects_[n - 1];
  {
    QPainter painter(&buffer_);
    // Only the item's own area is refilled; separators lie between items and stay as they are.
    PaintBackgroundRect(painter, static_cast<int>(rect.x()), rect.y(), rect.width(), rect.height());
    DrawItem(n, painter, hover, pressed);
  }
  update(rect.toAlignedRect());
}

void NavBar::paintEvent(QPaintEvent* event) {
  if (dirty_ || buffer_.isNull() || buffer_.devicePixelRatio() != devicePixelRatioF()) {
    RebuildBuffer();
  }
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect area = event->rect();
  const qreal ratio = buffer_.devicePixelRatio();
  const QRect logical(0, 0, qRound(buffer_.width() / ratio), qRound(buffer_.height() / ratio));
  const QRect copied = area & logical;
  painter.drawImage(copied.topLeft(), buffer_,
                    QRect(qRound(copied.x() * ratio), qRound(copied.y() * ratio),
                          qRound(copied.width() * ratio), qRound(copied.height() * ratio)));
  // Anything the buffer does not cover (a bar wider than its parent) shows the back colour.
  const QRegion rest = QRegion(area) - QRegion(logical);
  for (const QRect& r : rest) painter.fillRect(r, backColour_);
  if (focusFrame_ && focusIndex_ >= 1 && focusIndex_ <= ItemCount() && hasFocus()) {
    // The keyboard's item: a dotted frame just inside the item, in the text colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(textColour_, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rects_[focusIndex_ - 1].adjusted(2.5, 2.5, -3.5, -3.5));
  }
}

void NavBar::resizeEvent(QResizeEvent* event) {
  dirty_ = true;
  QWidget::resizeEvent(event);
}

bool NavBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int i = HitTest(help->pos().x());
    if (i > 0 && rects_[i - 1].contains(help->pos()) && !items_[i - 1].tip.isEmpty()) {
      QToolTip::showText(help->globalPos(), items_[i - 1].tip, this, rects_[i - 1].toAlignedRect());
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void NavBar::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->position().x());
}

void NavBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press normally follows a move to the same place; bring the hover state up to date in case
  // it did not (touch input, synthesized clicks).
  OnMouseMove(event->position().x());
  if (hoverIndex_ >= 1) DrawItemToScreen(hoverIndex_, false, true);
}

void NavBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  OnClick(event->position().x());
}

void NavBar::leaveEvent(QEvent* event) {
  hoverIndex_ = 0;
  OnHoverChange(0);
  QWidget::leaveEvent(event);
}

void NavBar::OnMouseMove(double x) {
  hoverIndex_ = HitTest(x);
  if (hoverIndex_ != lastHoverDrawn_) OnHoverChange(hoverIndex_);
}

void NavBar::OnHoverChange(int n) {
  if (lastHoverDrawn_ > 0) {
    RedrawItem(lastHoverDrawn_);
    if (hoverIndex_ == 0) lastHoverDrawn_ = 0;
  }
  if (n >= 1 && n <= ItemCount()) {
    DrawItemToScreen(n, true, false);
    lastHoverDrawn_ = n;
  }
}

void NavBar::OnClick(double x) {
  Activate(HitTest(x));
}

void NavBar::Activate(int i) {
  if (i < 1 || i > ItemCount()) return;
  bool wasSelected = false;
  if (radioMode_) {
    wasSelected = items_[i - 1].selected;
    selectedIndex_ = i;
    QList<int> deselected;
    for (int j = 1; j <= ItemCount(); ++j) {
      if (j != i && items_[j - 1].selected) deselected.append(j);
      items_[j - 1].selected = (j == i);
    }
    for (int j : deselected) RedrawItem(j);
  } else if (items_[i - 1].toggleable) {
    items_[i - 1].selected = !items_[i - 1].selected;
  }
  RedrawItem(i);
  if (focusIndex_ != 0) MoveFocus(i);
  emit itemSelected(i);
  if (!wasSelected) emit itemClicked(i);
}

void NavBar::MoveFocus(int item) {
  focusIndex_ = item;
  update();  // the focus frame is drawn over the buffer
  if (hasFocus()) emit keyboardItemChanged(item);
}

void NavBar::keyPressEvent(QKeyEvent* event) {
  // The frame shows once the keyboard is used on the bar: a window that opens with the focus on
  // the bar shows no frame until then.
  focusFrame_ = true;
  const int count = ItemCount();
  if (count == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int current = focusIndex_ >= 1 ? focusIndex_ : std::max(selectedIndex_, 1);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      MoveFocus(current == 1 ? count : current - 1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      MoveFocus(current == count ? 1 : current + 1);
      break;
    case Qt::Key_Home:
      MoveFocus(1);
      break;
    case Qt::Key_End:
      MoveFocus(count);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Activate(current);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void NavBar::focusInEvent(QFocusEvent* event) {
  // The keyboard starts on the selected item.
  MoveFocus(std::max(selectedIndex_, ItemCount() > 0 ? 1 : 0));
  QWidget::focusInEvent(event);
}

void NavBar::focusOutEvent(QFocusEvent* event) {
  focusIndex_ = 0;
  focusFrame_ = false;
  update();
  QWidget::focusOutEvent(event);
}

NavItem ProgramNavItem(int n) {
  static const char* const kCaptions[] = {"开始页面", "单个采集", "列表采集", "店铺采集",
                                          "下载配置", "使用帮助", "退出系统"};
  NavItem item;
  if (n < 1 || n > 7) return item;
  item.caption = QString::fromUtf8(kCaptions[n - 1]);
  item.icon = NavIcon(n);
  return item;
}

void SetUpProgramNavBar(NavBar& bar) {
  bar.AttachToWindow(65, 58, 0xFFFFFF, 0x1847B3, true);
  bar.AddItem(ProgramNavItem(1));
  bar.AddItem(ProgramNavItem(2));
  bar.AddSeparator(5);
  for (int n = 3; n <= 7; ++n) bar.AddItem(ProgramNavItem(n));
}

}  // namespace app
