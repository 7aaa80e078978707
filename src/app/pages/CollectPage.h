#pragma once
// The 采集 page: the address box with its mode caption and "添加到列表", the save path with
// "更改", the item list with its buttons, counter and context menu "列表菜单", the run buttons and
// the "操作记录" log. It is the collection input the collector reads (mode and address) and the
// observer of the collector and the run controller: both post their calls to the GUI thread, so
// every call arrives here on it. The counter shows the rows of the table.

#include <QWidget>
#include <memory>
#include <vector>

#include "collect/AddToList.h"
#include "collect/CollectObserver.h"
#include "collect/CollectionInput.h"
#include "items/ItemList.h"
#include "run/RunObserver.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace collect {
class Collector;
}
namespace run {
class RunController;
}

namespace app {

class SkipKnownBox;
class SpreadsheetHandOff;

class CompletionWindow;
class Dialogs;
class GuiQueue;
class ItemListModel;
class OperationLog;

class CollectPage : public QWidget,
                    public collect::CollectionInput,
                    public collect::CollectObserver,
                    public run::RunObserver {
  Q_OBJECT

 public:
  // `list` and `dialogs` must outlive the page; `gui` brings the list's changes to the table.
  CollectPage(items::ItemList& list, GuiQueue& gui, Dialogs& dialogs, QWidget* parent = nullptr);
  ~CollectPage() override;

  // The collector and the run controller, once start-up has made them (both may stay null: the
  // buttons then do nothing). They must outlive the page or be detached first with nulls.
  void SetEngines(collect::Collector* collector, run::RunController* controller);
  void SetSampleShopAddress(const QString& address);
  // A collection or a run is in progress (its engines may not be replaced now).
  bool Busy() const;

  // collect::CollectionInput, GUI thread.
  collect::CollectionMode Mode() const override;
  std::string AddressText() const override;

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

  // The observer calls of the collector and the run, on the GUI thread.
  void OnLogLine(const std::string& line) override;
  void OnScanEnded(const collect::ScanEnd& end) override;
  void OnButtonState(run::ButtonState state) override;
  void OnCompleted(const run::RunCompletion& completion) override;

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
  // An AddToList has ended (OnScanEnded).
  void scanEnded(bool stopped, qsizetype rowsAdded);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* AddButton(QWidget* parent, const QString& caption, int x, int y, int w, int h);
  void BuildListMenu();
  void SetCaption(QPushButton* button, const QString& caption);
  void ShowRowCount();

  items::ItemList& list_;
  Dialogs& dialogs_;
  collect::Collector* collector_ = nullptr;
  run::RunController* controller_ = nullptr;
  collect::CollectionMode mode_ = collect::CollectionMode::kUnset;
  QString sampleShop_;
  std::vector<collect::ScanHandle> scans_;  // the collections started that may not have ended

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
