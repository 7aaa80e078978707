#pragma once
// The window shown while the program starts: a picture, a progress text and a progress bar.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace app {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SplashWindow(QWidget* parent = nullptr);

  void SetProgressText(const QString& text);
  void SetProgress(int value);  // 0 to 100
  QString ProgressText() const;
  int Progress() const;

 private:
  QLabel* text_;
  QProgressBar* bar_;
};

}  // namespace app
