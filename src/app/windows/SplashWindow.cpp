/*
 * Builds the fixed-size frameless splash window: a picture over the top 280 pixels, a text line
 * below it and a progress bar along the bottom; the setters and getters only pass values to and
 * from those two widgets.
 */
#include "app/windows/SplashWindow.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>

#include "app/look/Accessible.h"
#include "app/look/Art.h"

namespace app {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setFixedSize(460, 334);
  Name(this, QStringLiteral("SplashWindow"));

  auto* picture = new QLabel(this);
  picture->setGeometry(0, 0, 460, 280);
  // The device pixel ratio is read once, here at construction, and handed to SplashPicture.
  picture->setPixmap(QPixmap::fromImage(SplashPicture(devicePixelRatioF())));

  text_ = new QLabel(this);
  text_->setGeometry(70, 285, 320, 16);
  Name(text_, QStringLiteral("ProgressText"));

  bar_ = new QProgressBar(this);
  bar_->setGeometry(16, 304, 427, 24);
  // A value set outside 0 to 100 leaves the bar unchanged.
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  Name(bar_, QStringLiteral("ProgressBar"));
}

void SplashWindow::SetProgressText(const QString& text) {
  SetValueText(text_, text);
}

void SplashWindow::SetProgress(int value) {
  bar_->setValue(value);
}

QString SplashWindow::ProgressText() const {
  return text_->text();
}

int SplashWindow::Progress() const {
  return bar_->value();
}

}  // namespace app
