#pragma once
// The 帮助 page: a toolbar ("主页", "后退", "前进", "刷新") above the help area, which points at
// the help page's address (opened in the user's browser).

#include <QWidget>

class QLabel;

namespace app {

class HelpPage : public QWidget {
  Q_OBJECT

 public:
  explicit HelpPage(QWidget* parent = nullptr);
  void SetHelpAddress(const QString& address);
  // The help area's height (440 once started).
  void SetBrowserHeight(int height);

 private:
  QLabel* browser_;
};

}  // namespace app
