/*
 * Draws every picture with QPainter at run time. Shapes are built from path helpers (Rect, Circle,
 * Polygon) and painted with Shape (fill plus dark outline) or Stroke (pen only), all on a 128-unit
 * grid. PaintNavIcon and PaintQuill map that grid onto any square by translate and scale. NavIcon
 * paints on a transparent canvas. ModeBanner and SplashPicture paint on opaque images whose device
 * pixel ratio lets all drawing use logical coordinates. AppIcon repeats the quill at seven pixel
 * sizes.
 */
#include "app/look/Art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

namespace {

// Icons are designed on a 128-unit grid and scaled to the size asked for.
constexpr double kGrid = 128.0;

const QColor kBar(179, 71, 24);  // the navigation bar's back colour
// Dark outline colour used by Shape and the shop's awning outline.
const QColor kOutline(96, 30, 6);
const QColor kCream(255, 248, 232);
const QColor kGold(255, 196, 64);
const QColor kTeal(36, 150, 140);
const QColor kBlue(52, 120, 210);
const QColor kRed(214, 48, 40);
const QColor kGreen(62, 168, 84);
const QColor kCardboard(226, 170, 104);

// A new QImage's pixels are uninitialised, so the canvas is cleared to transparent before drawing.
QImage Canvas(int w, int h, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image(w, h, format);
  image.fill(Qt::transparent);
  return image;
}

// Fills `path` and outlines it, so the shape stands out on the bar's dark red.
void Shape(QPainter& p, const QPainterPath& path, const QColor& fill) {
  // A width of 4 grid units scales with the icon: at 24 pixels it is 4 × 24/128 = 0.75 pixels.
  p.setPen(QPen(kOutline, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

// A radius of 0 gives a plain sharp-cornered rectangle.
QPainterPath Rect(double x, double y, double w, double h, double radius = 0) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
  return path;
}

QPainterPath Circle(double cx, double cy, double r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points)));
  // Closing joins the last point back to the first, so the outline is complete.
  path.closeSubpath();
  return path;
}

// A white symbol drawn with a thick round pen.
void Stroke(QPainter& p, const QPainterPath& path, double width, const QColor& colour = Qt::white) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void DrawHome(QPainter& p) {
  // Drawn first so the roof, painted later, covers its lower end: the roof edge at x = 84 lies
  // near y = 30, below the chimney's top at 20.
  Shape(p, Rect(84, 20, 14, 30), kGold);  // chimney
  Shape(p, Rect(26, 58, 76, 56), kCream);
  Shape(p, Polygon({{64, 12}, {118, 62}, {10, 62}}), kGold);
  Shape(p, Rect(54, 80, 22, 34, 3), kTeal);
  Shape(p, Rect(82, 72, 14, 14), kBlue);
  Shape(p, Rect(34, 72, 14, 14), kBlue);
}

void DrawProduct(QPainter& p) {
  // The lid flaps come first; the box body is drawn over their lower edge.
  Shape(p, Polygon({{22, 46}, {38, 20}, {90, 20}, {106, 46}}), kCardboard.lighter(112));
  Shape(p, Rect(22, 46, 84, 66), kCardboard);
  p.setPen(Qt::NoPen);
  p.setBrush(kCream);
  // The tape strip has no outline and runs from the lid down the box face.
  p.drawPath(Polygon({{56, 48}, {58, 22}, {70, 22}, {72, 48}}));
  p.drawRect(QRectF(56, 48, 16, 62));
  Shape(p, Rect(30, 88, 20, 14, 2), kCream);  // label
}

void DrawList(QPainter& p) {
  Shape(p, Rect(24, 10, 80, 108, 8), kCream);
  for (int row = 0; row < 4; ++row) {
    // Four rows, at y = 34, 56, 78 and 100.
    const double y = 34 + row * 22;
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawEllipse(QPointF(42, y), 6, 6);
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(QRectF(54, y - 4, 38, 8), 4, 4);
  }
}

void DrawShop(QPainter& p) {
  Shape(p, Rect(20, 54, 88, 60), kCream);
  Shape(p, Rect(52, 78, 24, 36, 3), kBlue);
  Shape(p, Rect(28, 70, 16, 16), kTeal.lighter(130));
  Shape(p, Rect(84, 70, 16, 16), kTeal.lighter(130));
  Shape(p, Rect(30, 10, 68, 16, 4), kGold);  // sign board
  // Striped awning with a scalloped edge.
  QPainterPath awning = Rect(14, 26, 100, 24);
  // Five circles of radius 10 centred at x = 24 to 104 along y = 50 make the scalloped lower edge.
  for (int i = 0; i < 5; ++i) awning = awning.united(Circle(24 + i * 20, 50, 10));
  Shape(p, awning, kCream);
  // Clipping keeps the red stripes inside the awning; i = 0, 2, 4 gives stripes at x = 14, 54 and
  // 94.
  p.setClipPath(awning);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  for (int i = 0; i < 5; i += 2) p.drawRect(QRectF(14 + i * 20, 26, 20, 34));
  p.setClipping(false);
  // The stripes covered the first outline, so it is drawn again after clipping ends.
  Stroke(p, awning, 4, kOutline);
}

void DrawGear(QPainter& p) {
  QPainterPath gear = Circle(56, 58, 34);
  for (int i = 0; i < 8; ++i) {
    QTransform turn;
    // Eight teeth, 45 degrees apart; each spans radius 28 to 48 from the centre, so it sticks out
    // past the rim at 34.
    turn.translate(56, 58).rotate(i * 45.0);
    gear = gear.united(turn.map(Rect(-9, -48, 18, 20, 3)));
  }
  // The hub hole, radius 14, is cut after the teeth are joined, so no tooth can fill it.
  gear = gear.subtracted(Circle(56, 58, 14));
  Shape(p, gear, QColor(214, 222, 234));
  // Download badge.
  Shape(p, Circle(98, 98, 24), kGreen);
  QPainterPath arrow;
  // Shaft and arrowhead are two subpaths of one path, stroked together.
  arrow.moveTo(98, 84);
  arrow.lineTo(98, 110);
  arrow.moveTo(87, 100);
  arrow.lineTo(98, 111);
  arrow.lineTo(109, 100);
  Stroke(p, arrow, 7);
}

void DrawHelp(QPainter& p) {
  Shape(p, Circle(64, 64, 54), kBlue);
  const QRectF bow(44, 26, 40, 40);
  QPainterPath mark;
  // The arc starts at 160 degrees and sweeps 250 clockwise, ending at the bottom of the circle
  // (64, 66); the line then drops to 78.
  mark.arcMoveTo(bow, 160);
  mark.arcTo(bow, 160, -250);
  mark.lineTo(64, 78);
  Stroke(p, mark, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(64, 98), 8.5, 8.5);
}

void DrawExit(QPainter& p) {
  Shape(p, Circle(64, 64, 54), kRed);
  const QRectF ring(34, 36, 60, 60);
  QPainterPath power;
  // Sweeping 290 degrees from 125 ends at 55, leaving a 70-degree gap at the top for the bar drawn
  // through it.
  power.arcMoveTo(ring, 125);
  power.arcTo(ring, 125, 290);
  power.moveTo(64, 26);
  power.lineTo(64, 64);
  Stroke(p, power, 11);
}

// Draws item n's pictogram into the square (x, y, size, size) of `p`.
void PaintNavIcon(QPainter& p, int item, double x, double y, double size) {
  using Draw = void (*)(QPainter&);
  // Indexed by item − 1; callers must pass 1 to 7 (NavIcon checks this, and ModeBanner passes only
  // 1 to 6).
  static const Draw kDraw[] = {DrawHome, DrawProduct, DrawList, DrawShop,
                               DrawGear, DrawHelp,    DrawExit};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(x, y);
  // For example, a 24-pixel square scales the grid by 24/128 = 0.1875.
  p.scale(size / kGrid, size / kGrid);
  kDraw[item - 1](p);
  p.restore();
}

// The quill: a feather vane along the diagonal of the 128 grid and its shaft.
void PaintQuill(QPainter& p, double x, double y, double size, const QColor& vane,
                const QColor& shaft) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(x, y);
  p.scale(size / kGrid, size / kGrid);
  QPainterPath feather;
  feather.moveTo(30, 100);
  // Two curves from (30, 100) out to the tip (116, 12) and back form the vane's two edges.
  feather.cubicTo(28, 58, 68, 20, 116, 12);
  feather.cubicTo(110, 58, 74, 98, 30, 100);
  // Two nicks in the vane, one on each side of the shaft.
  feather = feather.subtracted(Polygon({{30, 62}, {60, 70}, {38, 52}}))
                .subtracted(Polygon({{100, 70}, {76, 54}, {90, 78}}));
  p.setPen(Qt::NoPen);
  p.setBrush(vane);
  p.drawPath(feather);
  QPainterPath rib;
  // The shaft starts at (12, 118), beyond the vane's lower end at (30, 100), so a bare tip shows.
  rib.moveTo(12, 118);
  rib.lineTo(100, 30);
  Stroke(p, rib, 4, shaft);
  p.restore();
}

}  // namespace

QImage NavIcon(int item) {
  if (item < 1 || item > 7) return QImage();
  // Item 1 alone is drawn at 256 pixels, as the header states.
  const int size = item == 1 ? 256 : 128;
  QImage image = Canvas(size, size);
  QPainter p(&image);
  PaintNavIcon(p, item, 0, 0, size);
  p.end();
  // Painting needs the premultiplied format; the result is handed back unpremultiplied.
  return image.convertToFormat(QImage::Format_ARGB32);
}

QImage ModeBanner(int entry, qreal ratio) {
  if (entry < 1 || entry > 6) return QImage();
  // Indexed by entry − 1 after the range check above.
  static const int kHue[] = {22, 30, 175, 5, 210, 215};
  const int hue = kHue[entry - 1];
  // The size is in device pixels: a ratio of 1.5 gives 1056 × 57.
  QImage image(qRound(704 * ratio), qRound(38 * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter p(&image);
  QLinearGradient fade(0, 0, 0, 38);
  fade.setColorAt(0, QColor::fromHsl(hue, 90, 248));
  fade.setColorAt(1, QColor::fromHsl(hue, 70, 228));
  p.fillRect(QRectF(0, 0, 704, 38), fade);
  // A one-pixel rule along the bottom row, in a darker tone of the same hue.
  p.fillRect(QRect(0, 37, 704, 1), QColor::fromHsl(hue, 60, 200));
  // Motif: the entry's icon on a round badge in the bar's colour, then a line fading out before
  // the text area.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBar);
  p.drawEllipse(QPointF(26, 19), 16, 16);
  // The 24-unit square at (14, 7) is centred on the badge at (26, 19).
  PaintNavIcon(p, entry, 14, 7, 24);
  // The line's alpha reaches 0 at x = 146, before the plain area that starts at 150.
  QLinearGradient trail(48, 0, 146, 0);
  trail.setColorAt(0, kBar);
  trail.setColorAt(1, QColor(kBar.red(), kBar.green(), kBar.blue(), 0));
  p.fillRect(QRectF(48, 18, 98, 2), trail);
  return image;
}

QImage SplashPicture(qreal ratio) {
  QImage image(qRound(460 * ratio), qRound(280 * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 460, 280);
  sky.setColorAt(0, kBar.lighter(115));
  sky.setColorAt(1, kBar.darker(160));
  p.fillRect(QRectF(0, 0, 460, 280), sky);
  // A large faint quill as background, then the small opaque one beside the name.
  PaintQuill(p, 250, 30, 220, QColor(255, 255, 255, 60), QColor(255, 255, 255, 110));
  PaintQuill(p, 36, 96, 64, kCream, kOutline);
  // If the family is missing, Qt substitutes another font.
  QFont name(QStringLiteral("DejaVu Sans"));
  name.setPixelSize(46);
  name.setBold(true);
  p.setFont(name);
  p.setPen(Qt::white);
  p.drawText(QRectF(108, 96, 330, 64), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Quillark"));
  p.fillRect(QRectF(112, 164, 250, 3), kGold);
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBar);
    // The corner radius is 18% of the size: 5.76 at 32 pixels.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    // An 8% inset on each side: at 32 pixels the quill starts at 2.56 and spans 26.88.
    PaintQuill(p, size * 0.08, size * 0.08, size * 0.84, kCream, kGold);
    p.end();
    // QIcon keeps each size and picks the closest one when asked for a size.
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace app
