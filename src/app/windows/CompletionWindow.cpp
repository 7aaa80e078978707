/*
 * A fixed 212x148 top-level window with three figure labels, refilled on every ShowTotals. It is
 * positioned only when it goes from hidden to shown, so a window the user moved stays where it is
 * while it remains open.
 */
#include "app/windows/CompletionWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "app/look/Accessible.h"

namespace app {

// Qt::Window makes it a separate top-level window even though it has a parent.
CompletionWindow::CompletionWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("复制完成！"));
  setFixedSize(212, 148);
  NameWindow(this, QStringLiteral("CompletionWindow"));

  auto* caption = new QLabel(QStringLiteral("复制已经完成："), this);
  caption->setGeometry(16, 12, 180, 22);
  total_ = new QLabel(this);
  total_->setGeometry(32, 44, 170, 22);
  Name(total_, QStringLiteral("TotalLabel"));
  success_ = new QLabel(this);
  success_->setGeometry(32, 72, 170, 22);
  Name(success_, QStringLiteral("SuccessLabel"));
  failure_ = new QLabel(this);
  failure_->setGeometry(32, 100, 170, 22);
  Name(failure_, QStringLiteral("FailureLabel"));
  // Filled from a default-constructed RunTotals, so the labels carry text before the first run.
  Fill({});
}

void CompletionWindow::Fill(const run::RunTotals& totals) {
  SetValueText(total_, QStringLiteral("下载总数： %1").arg(totals.total));
  SetValueText(success_, QStringLiteral("成功下载： %1").arg(totals.successCount));
  SetValueText(failure_, QStringLiteral("下载失败： %1").arg(totals.failureCount));
}

void CompletionWindow::ShowTotals(const run::RunTotals& totals) {
  Fill(totals);
  // Placing only a hidden window keeps a visible window where the user put it.
  if (!isVisible()) {
    PlaceAtBottomRight();
    show();
  }
  // raise runs even when the window is already shown, bringing it to the front for the next run's
  // totals.
  raise();
}

QString CompletionWindow::TotalText() const {
  return total_->text();
}
QString CompletionWindow::SuccessText() const {
  return success_->text();
}
QString CompletionWindow::FailureText() const {
  return failure_->text();
}

// 10 pixels from the right edge and 30 from the bottom edge of the area the desktop leaves to
// windows (without the task bar).
void CompletionWindow::PlaceAtBottomRight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // Worked example with a 1920x1040 area at the origin: x = 1920 - 212 - 10 = 1698 and y = 1040 -
  // 148 - 30 = 862.
  move(area.x() + area.width() - width() - 10, area.y() + area.height() - height() - 30);
}

}  // namespace app
