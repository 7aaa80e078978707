/*
 * Builds the 采集 page at fixed pixel positions and wires each control to a handler. List edits
 * (delete, clear, import, export, spreadsheet) act on the shared ItemList directly, while adding,
 * starting, pausing and stopping go through the CollectPresenter. The presenter's signals come
 * back to fill the log, set the three run buttons, show the completion totals and re-emit
 * scanEnded. The table reads the list through ItemListModel, and the counter is refreshed from the
 * model's row signals. The address box keeps a per-mode placeholder through the page's event
 * filter and mode_, which ChooseMode sets.
 */
#include "app/pages/CollectPage.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <algorithm>

#include "app/bridge/Dialogs.h"
#include "app/bridge/GbkText.h"
#include "app/bridge/GuiQueue.h"
#include "app/bridge/ItemListModel.h"
#include "app/bridge/PackagePath.h"
#include "app/bridge/SpreadsheetHandOff.h"
#include "app/look/Accessible.h"
#include "app/pages/CollectPresenter.h"
#include "app/pages/OperationLog.h"
#include "app/pages/SkipKnownBox.h"
#include "app/windows/CompletionWindow.h"
#include "desktop/Settings.h"
#include "items/ListFile.h"

namespace app {
namespace {

// File-chooser filter and default suffix for item list files; ImportList and ExportList pass both
// to Dialogs.
const QString kListFilter = QStringLiteral("宝贝列表文件(*.txt)");
const QString kListSuffix = QStringLiteral("txt");
// The same pair for the package file picked by ChangeSavePath.
const QString kPackageFilter = QStringLiteral("逗号分隔符文件(*.csv)");
const QString kPackageSuffix = QStringLiteral("csv");

// A sunken panel at a fixed position in `parent`, which owns it; the rows and the list are laid
// out inside such frames.
QFrame* AddFrame(QWidget* parent, int x, int y, int w, int h) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setGeometry(x, y, w, h);
  return frame;
}

// Paths handed to the items code and the presenter travel as UTF-8 std::string.
std::string Utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace

// The presenter is created in the initializer list as a child of the page, so it exists before any
// of its signals is connected below and is deleted with the page.
CollectPage::CollectPage(items::ItemList& list, GuiQueue& gui, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      list_(list),
      dialogs_(dialogs),
      presenter_(new CollectPresenter(list, gui, dialogs, this)) {
  // The address row.
  QFrame* modeFrame = AddFrame(this, 7, 2, 116, 30);
  // The label starts with the single-item caption while mode_ is still kUnset; ChooseMode replaces
  // it.
  modeLabel_ = new QLabel(modeFrame);
  modeLabel_->setGeometry(21, 2, 92, 26);
  Name(modeLabel_, QStringLiteral("ModeLabel"));
  SetValueText(modeLabel_, QStringLiteral("商品地址："));
  // The box starts with the single-item placeholder, which the event filter clears on the first
  // left click like any other mode's placeholder.
  address_ = new QLineEdit(QStringLiteral("请输入宝贝地址"), this);
  address_->setGeometry(122, 2, 448, 30);
  Name(address_, QStringLiteral("AddressBox"));
  address_->installEventFilter(this);
  QPushButton* add = AddButton(this, QStringLiteral("添加到列表"), 577, 2, 76, 30);
  // The ScanHandle that AddToList returns is dropped here; the end of the collection arrives later
  // through scanEnded.
  connect(add, &QPushButton::clicked, this, [this] { AddToList(); });

  // The save path row.
  QFrame* pathFrame = AddFrame(this, 7, 37, 116, 30);
  auto* pathCaption = new QLabel(QStringLiteral("保存路径："), pathFrame);
  pathCaption->setGeometry(21, 2, 92, 26);
  savePath_ = new QLineEdit(this);
  savePath_->setGeometry(122, 37, 449, 30);
  Name(savePath_, QStringLiteral("SavePathBox"));
  QPushButton* change = AddButton(this, QStringLiteral("更改"), 578, 37, 76, 30);
  connect(change, &QPushButton::clicked, this, &CollectPage::ChangeSavePath);

  // The list frame: the list on the left, its buttons on the right.
  QFrame* listFrame = AddFrame(this, 7, 73, 687, 248);
  // The model gets an executor for the page, so changes of the list reach the table on the GUI
  // thread.
  model_ = new ItemListModel(list_, gui.ExecutorFor(this), this);
  view_ = new QTableView(listFrame);
  view_->setGeometry(-1, -1, 564, 248);
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The rows are read-only.
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(20);
  view_->horizontalHeader()->setHighlightSections(false);
  // Column 0 holds the name and column 2 the address; the context menu commands read those two
  // cells.
  view_->setColumnWidth(0, 500);
  view_->setColumnWidth(1, 100);
  view_->setColumnWidth(2, 50);
  view_->setColumnWidth(3, 100);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tab leaves the list for its buttons (the arrow keys move between the rows).
  view_->setTabKeyNavigation(false);
  Name(view_, QStringLiteral("ItemList"));
  // listMenu_ is still null at this point, but the lambda only runs on a right click, after
  // BuildListMenu has run at the end of the constructor; the position arrives in viewport
  // coordinates and is mapped to the screen.
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { listMenu_->popup(view_->viewport()->mapToGlobal(at)); });

  constexpr int kButtonX = 568;
  constexpr int kButtonW = 92;
  constexpr int kButtonH = 24;
  connect(AddButton(listFrame, QStringLiteral("删除"), kButtonX, 6, kButtonW, kButtonH),
          &QPushButton::clicked, this, &CollectPage::DeleteSelected);
  connect(AddButton(listFrame, QStringLiteral("清空"), kButtonX, 33, kButtonW, kButtonH),
          &QPushButton::clicked, this, &CollectPage::ClearList);
  connect(AddButton(listFrame, QStringLiteral("导入列表"), kButtonX, 60, kButtonW, kButtonH),
          &QPushButton::clicked, this, &CollectPage::ImportList);
  connect(AddButton(listFrame, QStringLiteral("导出列表"), kButtonX, 87, kButtonW, kButtonH),
          &QPushButton::clicked, this, &CollectPage::ExportList);
  auto* countCaption = new QLabel(QStringLiteral("宝贝数："), listFrame);
  countCaption->setGeometry(kButtonX + 2, 118, 52, 22);
  counter_ = new QLabel(listFrame);
  counter_->setGeometry(kButtonX + 54, 118, 40, 22);
  Name(counter_, QStringLiteral("CounterLabel"));
  SetValueText(counter_, QStringLiteral("0"));
  // The counter follows the table, so the two never disagree.
  connect(model_, &QAbstractItemModel::rowsInserted, this, &CollectPage::ShowRowCount);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &CollectPage::ShowRowCount);
  connect(model_, &QAbstractItemModel::modelReset, this, &CollectPage::ShowRowCount);
  // The three run buttons are enabled and captioned only by ShowButtonState, driven by the
  // presenter's buttonState signal.
  start_ = AddButton(listFrame, QStringLiteral("生成数据包"), kButtonX, 148, kButtonW, kButtonH);
  connect(start_, &QPushButton::clicked, this, &CollectPage::StartRun);
  pause_ = AddButton(listFrame, QStringLiteral("暂停"), kButtonX, 178, kButtonW, kButtonH);
  connect(pause_, &QPushButton::clicked, this, &CollectPage::PauseOrContinue);
  stop_ = AddButton(listFrame, QStringLiteral("停止"), kButtonX, 208, kButtonW, kButtonH);
  connect(stop_, &QPushButton::clicked, this, &CollectPage::StopRun);
  // Shows the totals of the last run again, zero before any run.
  QPushButton* completion = AddButton(listFrame, QString(), 666, 124, 16, 108);
  // Captionless buttons: the object name for tests, a spoken name of what they do.
  completion->setObjectName(QStringLiteral("CompletionButton"));
  completion->setAccessibleName(QStringLiteral("复制完成！"));
  completion->setToolTip(QStringLiteral("复制完成！"));
  connect(completion, &QPushButton::clicked, this, &CollectPage::ShowCompletionWindow);
  // Fills the address box with the sample shop address, if one was set.
  QPushButton* sample = AddButton(listFrame, QString(), 666, 7, 32, 112);
  sample->setObjectName(QStringLiteral("SampleShopButton"));
  sample->setAccessibleName(QStringLiteral("示例店铺地址"));
  sample->setToolTip(QStringLiteral("示例店铺地址"));
  connect(sample, &QPushButton::clicked, this, &CollectPage::FillSampleShop);

  // The log frame with its one tab.
  auto* logTabs = new QTabWidget(this);
  logTabs->setGeometry(7, 326, 688, 136);
  // The log has no parent until addTab reparents it into the tab widget.
  log_ = new OperationLog;
  logTabs->addTab(log_, QStringLiteral("操作记录"));
  // "只采集新宝贝" in the free strip beside the log's tab, at the height its captions need (a
  // corner widget of the tab frame would be cut to the tab's height).
  skipKnown_ = new SkipKnownBox(dialogs_, this);
  // Height at least 24, bottom edge on y 347 and right edge on x 695: a size hint of 120 by 20
  // gives 120 by 24 at (575, 323).
  const QSize skipSize(skipKnown_->sizeHint().width(),
                       std::max(24, skipKnown_->sizeHint().height()));
  skipKnown_->setGeometry(7 + 688 - skipSize.width(), 326 + 21 - skipSize.height(),
                          skipSize.width(), skipSize.height());
  // Keeps the box above the tab frame it overlaps.
  skipKnown_->raise();

  // Tab goes the way the page reads: the address row, the save path row, the list and the column
  // of buttons beside it, the narrow column at the right edge, then the log.
  QWidget* order[] = {address_, add, savePath_, change, view_};
  // Chains consecutive pairs: address to add, add to savePath_, savePath_ to change, change to
  // view_.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  QWidget* previous = view_;
  // Direct children come in creation order: delete, clear, import, export, start, pause, stop; the
  // two captionless buttons are skipped here and placed after them.
  for (QPushButton* button : listFrame->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    if (button == sample || button == completion) continue;
    setTabOrder(previous, button);
    previous = button;
  }
  setTabOrder(previous, sample);
  setTabOrder(sample, completion);
  setTabOrder(completion, logTabs);

  BuildListMenu();
  // The completion window has no parent; the unique_ptr owns it and deletes it with the page.
  completion_ = std::make_unique<CompletionWindow>();
  // Before any report only "生成数据包" is enabled.
  ShowButtonState(run::ButtonState::Idle);

  // What the engines report, through the presenter.
  connect(presenter_, &CollectPresenter::logLine, this, &CollectPage::AppendLog);
  connect(presenter_, &CollectPresenter::buttonState, this, &CollectPage::ShowButtonState);
  // Each finished run opens the completion window with that run's totals.
  connect(presenter_, &CollectPresenter::completed, this,
          [this](const run::RunTotals& totals) { completion_->ShowTotals(totals); });
  // Re-emitted so that users of the page need not reach into the presenter.
  connect(presenter_, &CollectPresenter::scanEnded, this, &CollectPage::scanEnded);
}

CollectPage::~CollectPage() = default;

// Only a captioned button gets its caption as name; captionless ones are named by the caller.
QPushButton* CollectPage::AddButton(QWidget* parent, const QString& caption, int x, int y, int w,
                                    int h) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(x, y, w, h);
  if (!caption.isEmpty()) Name(button, caption);
  return button;
}

// Keeps the accessible name equal to the shown caption.
void CollectPage::SetCaption(QPushButton* button, const QString& caption) {
  button->setText(caption);
  Name(button, caption);
}

void CollectPage::BuildListMenu() {
  listMenu_ = new QMenu(QStringLiteral("列表菜单"), this);
  Name(listMenu_, QStringLiteral("列表菜单"));
  listMenu_->addAction(QStringLiteral("导出宝贝列表"), this, &CollectPage::ExportList);
  listMenu_->addAction(QStringLiteral("用IE打开宝贝链接"), this, &CollectPage::OpenCurrentAddress);
  // The whole list, not the selection, goes to the spreadsheet; the SpreadsheetHandOff is created
  // on first use and kept for later ones.
  listMenu_->addAction(QStringLiteral("用EXCEL打开宝贝列表"), this, [this] {
    // temp.xlsx goes into the program's directory, or the user's cache folder when the program is
    // installed where the user cannot write; worked out on first use.
    if (!handOff_) {
      handOff_ = std::make_unique<SpreadsheetHandOff>(
          ProgramOrUserDirectory(QString::fromStdString(desktop::ProgramDirectory()),
                                 QStandardPaths::CacheLocation),
          dialogs_);
    }
    handOff_->Open(list_.Rows());
  });
  listMenu_->addSeparator();
  listMenu_->addAction(QStringLiteral("复制宝贝地址"), this, &CollectPage::CopyCurrentAddress);
  listMenu_->addAction(QStringLiteral("复制宝贝名称"), this, &CollectPage::CopyCurrentName);
  listMenu_->addAction(QStringLiteral("删除选中宝贝"), this, &CollectPage::DeleteSelected);
  listMenu_->addSeparator();
}

void CollectPage::SetSampleShopAddress(const QString& address) {
  sampleShop_ = address;
}

// kUnset falls out of the switch and yields an empty string.
QString CollectPage::Placeholder(collect::CollectionMode mode) {
  switch (mode) {
    case collect::CollectionMode::kSingle:
      return QStringLiteral("请输入宝贝地址");
    case collect::CollectionMode::kList:
      return QStringLiteral("请输入列表地址");
    case collect::CollectionMode::kShop:
      return QStringLiteral("请输入店铺地址");
    case collect::CollectionMode::kUnset:
      break;
  }
  return {};
}

// Choosing the mode already in force updates only the caption and keeps whatever the user typed.
void CollectPage::ChooseMode(collect::CollectionMode mode, const QString& caption) {
  SetValueText(modeLabel_, caption);
  if (mode != mode_) address_->setText(Placeholder(mode));
  mode_ = mode;
}

// A left click removes any mode's placeholder so the user types into an empty box; focus leaving
// an empty box puts back the placeholder of mode_, which for kUnset is empty, so the box stays
// empty.
bool CollectPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == address_) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // Any of the three placeholders is cleared, whatever the current mode.
      const QString text = address_->text();
      for (auto mode : {collect::CollectionMode::kSingle, collect::CollectionMode::kList,
                        collect::CollectionMode::kShop}) {
        if (text == Placeholder(mode)) {
          address_->clear();
          break;
        }
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Only an empty box gets the placeholder back; spaces count as text.
      if (address_->text().isEmpty()) address_->setText(Placeholder(mode_));
    }
  }
  // Passing the base result on lets the line edit still receive the click and the focus change.
  return QWidget::eventFilter(watched, event);
}

void CollectPage::SetSavePath(const QString& path) {
  savePath_->setText(path);
}

QString CollectPage::SavePath() const {
  return savePath_->text();
}

// The address is sent as GBK bytes; an empty optional from KnownOffers stops here, so no
// collection starts and an empty handle is returned.
collect::ScanHandle CollectPage::AddToList() {
  // Without a collector the files of "只采集新宝贝" are not even asked for.
  if (!presenter_->CanCollect()) return {};
  auto knownOffers = skipKnown_->KnownOffers();
  if (!knownOffers) return {};
  return presenter_->AddToList(mode_, ToGbk(address_->text()), std::move(*knownOffers));
}

bool CollectPage::Busy() const {
  return presenter_->Busy();
}

// Cancelling the chooser keeps the old path; a choice that PackagePathFromChoice rejects clears
// the box and warns.
void CollectPage::ChangeSavePath() {
  const QString chosen = dialogs_.SaveFileName(kPackageFilter, kPackageSuffix);
  if (chosen.isEmpty()) return;
  const QString path = PackagePathFromChoice(chosen);
  if (path.isEmpty()) {
    savePath_->clear();
    dialogs_.ShowMessage(QStringLiteral("请检查文件名是否正确！"), QStringLiteral("提示"));
    return;
  }
  savePath_->setText(path);
}

// selectedRows is not ordered, so the smallest row is searched: rows 5 and 2 selected give 2.
int CollectPage::CurrentRow() const {
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  int top = -1;
  for (const QModelIndex& index : rows) {
    if (top < 0 || index.row() < top) top = index.row();
  }
  return top;
}

// Row indices are sorted ascending before they go to the list.
void CollectPage::DeleteSelected() {
  std::vector<std::size_t> selected;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
    selected.push_back(static_cast<std::size_t>(index.row()));
  }
  std::sort(selected.begin(), selected.end());
  // By name, not by position: the topmost rows that carry the selected names go.
  if (!selected.empty()) list_.RemoveByNamesOf(selected);
}

// The model's reset refreshes the counter.
void CollectPage::ClearList() {
  list_.Clear();
}

// The result message comes from the items code in GBK; an empty one shows no dialog, and the title
// depends on success.
void CollectPage::ImportList() {
  const QString path = dialogs_.OpenFileName(kListFilter, kListSuffix);
  if (path.isEmpty()) return;
  const items::ListFileResult result = items::ImportList(list_, Utf8(path));
  const QString message = FromGbk(items::ImportMessage(result, Utf8(path)));
  if (message.isEmpty()) return;
  dialogs_.ShowMessage(message,
                       result.ok() ? QStringLiteral("温馨提示：") : QStringLiteral("提示"));
}

// An empty list opens no chooser at all.
void CollectPage::ExportList() {
  if (list_.Count() == 0) return;
  const QString path = dialogs_.SaveFileName(kListFilter, kListSuffix);
  if (path.isEmpty()) return;
  const items::ListFileResult result = items::ExportList(list_, Utf8(path));
  const QString message = FromGbk(items::ExportMessage(result, Utf8(path)));
  if (message.isEmpty()) return;  // the list was emptied meanwhile: nothing written
  dialogs_.ShowMessage(message, result.ok() ? DefaultMessageTitle() : QStringLiteral("提示"));
}

// The box text goes as it stands; the presenter asks about an earlier journal and shows why a run
// does not start.
void CollectPage::StartRun() {
  presenter_->StartRun(Utf8(savePath_->text()));
}

void CollectPage::PauseOrContinue() {
  presenter_->PauseOrContinue();
}

void CollectPage::StopRun() {
  presenter_->StopRun();
}

void CollectPage::ShowCompletionWindow() {
  completion_->ShowTotals(presenter_->LastTotals());
}

// sampleShop_ stays empty unless SetSampleShopAddress was called with an address.
void CollectPage::FillSampleShop() {
  // Outside practice there is no sample shop: the address is left as it is.
  if (!sampleShop_.isEmpty()) address_->setText(sampleShop_);
}

// With no selection CurrentRow is -1 and the cell text is empty, so nothing is opened.
void CollectPage::OpenCurrentAddress() {
  const QString address = model_->Cell(CurrentRow(), 2);
  if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
}

void CollectPage::CopyCurrentAddress() {
  QGuiApplication::clipboard()->setText(model_->Cell(CurrentRow(), 2));
}

void CollectPage::CopyCurrentName() {
  QGuiApplication::clipboard()->setText(model_->Cell(CurrentRow(), 0));
}

void CollectPage::AppendLog(const QString& line) {
  log_->AppendLine(line);
}

// The number is read from the model's rowCount.
void CollectPage::ShowRowCount() {
  SetValueText(counter_, QString::number(model_->rowCount()));
}

// Idle enables only start; Running and Paused enable pause and stop, and Paused relabels pause as
// "继续".
void CollectPage::ShowButtonState(run::ButtonState state) {
  using run::ButtonState;
  start_->setEnabled(state == ButtonState::Idle);
  pause_->setEnabled(state == ButtonState::Running || state == ButtonState::Paused);
  stop_->setEnabled(state == ButtonState::Running || state == ButtonState::Paused);
  // A stop or a new start leaves the button reading "暂停" again.
  SetCaption(pause_,
             state == ButtonState::Paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
}

}  // namespace app
