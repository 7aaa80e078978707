#pragma once
// "复制完成！": the totals of a run, a small window at the bottom right of the screen that does not
// block the main window.

#include <QWidget>

#include "run/RunObserver.h"

class QLabel;

namespace app {

class CompletionWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CompletionWindow(QWidget* parent = nullptr);

  // Fills the three figures, places the window and shows it.
  void ShowTotals(const run::RunTotals& totals);

  QString TotalText() const;
  QString SuccessText() const;
  QString FailureText() const;

 private:
  void Fill(const run::RunTotals& totals);
  void PlaceAtBottomRight();

  QLabel* total_;
  QLabel* success_;
  QLabel* failure_;
};

}  // namespace app
