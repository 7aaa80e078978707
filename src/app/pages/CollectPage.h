#pragma once
// The 采集 page: the address box with its mode caption and "添加到列表", the save path with
// "更改", the item list with its buttons, counter and context menu "列表菜单", the run buttons and
// the "操作记录" log. The page shows and forwards what the user does: its presenter starts the
// collections and runs and brings the engines' reports to it as signals, on the GUI thread. The
// counter shows the rows of the table.

#include <QWidget>
#include <memory>

#include "collect/AddToList.h"
#include "collect/CollectionInput.h"
#include "items/ItemList.h"
#include "run/RunObserver.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace app {

class CollectPresenter;
class CompletionWindow;
class Dialogs;
class GuiQueue;
class ItemListModel;
class OperationLog;
class SkipKnownBox;
class SpreadsheetHandOff;

class CollectPage : public QWidget {
  Q_OBJECT

 public:
  // `list`, `gui` and `dialogs` must outlive the page; `gui` brings the list's changes to the
  // table and the engines' reports to the presenter.
  CollectPage(items::ItemList& list, GuiQueue& gui, Dialogs& dialogs, QWidget* parent = nullptr);
  ~CollectPage() override;

  // What the collector and the run controller report to, and where start-up hands them over.
  CollectPresenter* Presenter() const { return presenter_; }
  void SetSampleShopAddress(const QString& address);
  // A collection or a run is in progress (its engines may not be replaced now).
  bool Busy() const;

  // The mode of the collection entry chosen last (kUnset before any).
  collect::CollectionMode Mode() const { return mode_; }

  // A collection entry of the navigation bar: the caption beside the address box, then, when the
  // mode changes, the mode's placeholder replaces the address; the mode is set last.
  void ChooseMode(collect::CollectionMode mode, const QString& caption);
  // The placeholder of a mode ("请输入宝贝地址" ...); empty for kUnset.
  static QString Placeholder(collect::CollectionMode mode);

  void SetSavePath(const QString& path);
  QString SavePath() const;

  // Handlers of the buttons, public so that the window and the tests can drive them. AddToList
  // returns at once with the collection it started (none without a mode or an address).
  collect::ScanHandle AddToList();
  void ChangeSavePath();
  void DeleteSelected();
  void ClearList();
  void ImportList();
  void ExportList();
  void StartRun();
  void PauseOrContinue();
  void StopRun();
  void ShowCompletionWindow();
  void FillSampleShop();
  // The context menu's commands; they read the topmost selected row (none: empty text).
  void OpenCurrentAddress();
  void CopyCurrentAddress();
  void CopyCurrentName();
  // The topmost selected row, -1 when none.
  int CurrentRow() const;

  void AppendLog(const QString& line);

  ItemListModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  QLineEdit* AddressBox() const { return address_; }
  QLineEdit* SavePathBox() const { return savePath_; }
  QLabel* ModeLabel() const { return modeLabel_; }
  QLabel* CounterLabel() const { return counter_; }
  OperationLog* Log() const { return log_; }
  QMenu* ListMenu() const { return listMenu_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* PauseButton() const { return pause_; }
  QPushButton* StopButton() const { return stop_; }
  CompletionWindow* Completion() const { return completion_.get(); }
  SkipKnownBox* SkipKnown() const { return skipKnown_; }

 signals:
  // An AddToList has ended.
  void scanEnded(bool stopped, qsizetype rowsAdded);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* AddButton(QWidget* parent, const QString& caption, int x, int y, int w, int h);
  void BuildListMenu();
  void SetCaption(QPushButton* button, const QString& caption);
  void ShowRowCount();
  void ShowButtonState(run::ButtonState state);

  items::ItemList& list_;
  Dialogs& dialogs_;
  CollectPresenter* presenter_;  // a child of the page
  collect::CollectionMode mode_ = collect::CollectionMode::kUnset;
  QString sampleShop_;

  QLabel* modeLabel_;
  QLineEdit* address_;
  QLineEdit* savePath_;
  ItemListModel* model_;
  QTableView* view_;
  QLabel* counter_;
  OperationLog* log_;
  QMenu* listMenu_ = nullptr;
  std::unique_ptr<SpreadsheetHandOff> handOff_;
  QPushButton* start_;
  QPushButton* pause_;
  QPushButton* stop_;
  std::unique_ptr<CompletionWindow> completion_;
  SkipKnownBox* skipKnown_;
};

}  // namespace app
