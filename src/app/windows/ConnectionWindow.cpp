/*
 * A window where the user picks how product data is obtained (own open-platform keys, a key-list
 * server, or offline practice), edits the keys or the server address, tests them, and saves the
 * choice to the options file. The constructor reads the key file and options, builds one stacked
 * page per radio button and selects the stored or inferred way. Checks run asynchronously through
 * the network client and report back through the GUI queue's executor for this window. One stop
 * source cancels them on save, leave or destruction. Save writes the chosen way's data first, then
 * the choice, and emits saved; Leave only emits left.
 */
#include "app/windows/ConnectionWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/bridge/Dialogs.h"
#include "app/bridge/GbkText.h"
#include "app/bridge/GuiQueue.h"
#include "app/look/Accessible.h"
#include "app/look/Art.h"
#include "base/Text.h"
#include "desktop/KeyFile.h"
#include "desktop/Settings.h"
#include "net/Client.h"
#include "platform_api/CredentialCheck.h"

namespace app {
namespace {

// The page of each way in the stack, in the order of the radio buttons.
constexpr int kKeysPage = 0;
// These numbers are both the radio button ids and the stack indices; Chosen and Choose translate
// between them and ConnectionChoice.
constexpr int kServerPage = 1;
constexpr int kPracticePage = 2;

// Explanations and problems use this wrapped, top-aligned label, so long text grows downward
// instead of widening the window.
QLabel* WrappedText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// A status line under a 检测 button: wraps, so that a gateway's long text is shown whole, and can
// be selected and copied.
QLabel* StatusText(QWidget* parent, const QString& name) {
  QLabel* label = WrappedText(QString(), parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Name(label, name);
  return label;
}

// The caption doubles as the button's accessible name.
QPushButton* Button(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  Name(button, caption);
  // Enter in a box does not press a button of the window.
  button->setAutoDefault(false);
  return button;
}

// For strings held as UTF-8, such as keys and the options path. Message text goes through FromGbk
// instead.
QString Utf8(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

ConnectionWindow::ConnectionWindow(Purpose purpose, std::string optionsPath,
                                   std::string openApiHost, net::Client& client, GuiQueue& gui,
                                   Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      purpose_(purpose),
      optionsPath_(std::move(optionsPath)),
      openApiHost_(std::move(openApiHost)),
      client_(client),
      gui_(gui),
      dialogs_(dialogs) {
  setWindowTitle(Title());
  setWindowIcon(AppIcon());
  NameWindow(this, QStringLiteral("ConnectionWindow"));

  // What is there already: the keys of the key file, the configured server and the choice.
  const desktop::KeyFileResult keyFile = desktop::ReadKeyFile(desktop::KeyFilePath(optionsPath_));
  // An unusable key file leaves keys_ empty and keeps its message. The keys page then shows that
  // message, and SaveKeys refuses to write over the file.
  if (keyFile.Usable()) {
    keys_ = keyFile.keys;
  } else {
    keyFileProblem_ = keyFile.message;
  }
  const desktop::IniDocument options = desktop::IniDocument::Read(optionsPath_);
  // Only the key-list server address is taken from the configured addresses.
  const std::string configServer = desktop::ReadAddresses(options).configServer;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);
  layout->addWidget(new QLabel(QStringLiteral("请选择 Quillark 取得商品资料的方式："), this));

  ways_ = new QButtonGroup(this);
  auto* wayRow = new QHBoxLayout;
  wayRow->setSpacing(24);
  keysWay_ = new QRadioButton(QStringLiteral("使用我的开放平台密钥"), this);
  serverWay_ = new QRadioButton(QStringLiteral("使用密钥列表服务器"), this);
  practiceWay_ = new QRadioButton(QStringLiteral("离线练习"), this);
  // Ids 0, 1 and 2 follow the order keysWay_, serverWay_, practiceWay_. That order matches the
  // page constants and the order the pages are added to the stack below.
  int id = 0;
  for (QRadioButton* way : {keysWay_, serverWay_, practiceWay_}) {
    Name(way, way->text());
    ways_->addButton(way, id++);
    wayRow->addWidget(way);
  }
  wayRow->addStretch(1);
  layout->addLayout(wayRow);

  pages_ = new QStackedWidget(this);
  pages_->setFrameShape(QFrame::StyledPanel);
  pages_->addWidget(BuildKeysPage());
  pages_->addWidget(BuildServerPage());
  pages_->addWidget(BuildPracticePage());
  layout->addWidget(pages_, 1);
  // idClicked passes the button id, which is used directly as the stack index. This works only
  // because ids and page indices are the same numbers.
  connect(ways_, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  save_ = Button(QStringLiteral("保存"), this);
  save_->setDefault(true);
  leave_ = Button(
      purpose_ == Purpose::kFirstStart ? QStringLiteral("退出") : QStringLiteral("取消"), this);
  for (QPushButton* button : {save_, leave_}) {
    button->setMinimumSize(80, 30);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, &ConnectionWindow::Save);
  connect(leave_, &QPushButton::clicked, this, &ConnectionWindow::Leave);

  // server_ and table_ exist only after the pages are built above, so these fills must come after
  // BuildServerPage and BuildKeysPage.
  server_->setText(FromGbk(configServer));
  ShowKeys();
  desktop::ConnectionChoice choice = desktop::ReadConnectionChoice(options);
  if (choice == desktop::ConnectionChoice::kNotChosen) {
    // As the program would decide: own keys first, then a configured server.
    choice = keys_.empty() && !configServer.empty() ? desktop::ConnectionChoice::kKeyListServer
                                                    : desktop::ConnectionChoice::kOwnKeys;
  }
  // Example: with no stored choice, no usable keys and a configured server, the server page opens.
  // With at least one key, the keys page opens even if a server is set.
  Choose(choice);

  // Laid out for the program's scale: as wide as the main window's pages leave room for.
  setMinimumWidth(600);
  // The height comes from the layout's size hint, which covers the tallest page in the stack. The
  // width of 620 is above the 600 minimum.
  resize(620, sizeHint().height());
}

ConnectionWindow::~ConnectionWindow() {
  // Asks any check still running to stop before the window's widgets are destroyed.
  stop_.request_stop();
}

QWidget* ConnectionWindow::BuildKeysPage() {
  // Created without a parent; adding it to the stack in the constructor gives it one.
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);

  grid->addWidget(
      WrappedText(QStringLiteral("在开放平台创建应用后得到的 AppKey 和 AppSecret。"
                                 "可以添加几对，运行时轮流使用。密钥只保存在这台电脑上，"
                                 "AppSecret 不会显示出来，也不会写进日志。"),
                  page),
      0, 0, 1, 3);

  grid->addWidget(new QLabel(QStringLiteral("AppKey："), page), 1, 0);
  appKey_ = new QLineEdit(page);
  Name(appKey_, QStringLiteral("AppKeyBox"));
  grid->addWidget(appKey_, 1, 1);
  add_ = Button(QStringLiteral("添加"), page);
  grid->addWidget(add_, 1, 2);

  grid->addWidget(new QLabel(QStringLiteral("AppSecret："), page), 2, 0);
  appSecret_ = new QLineEdit(page);
  appSecret_->setEchoMode(QLineEdit::Password);
  Name(appSecret_, QStringLiteral("AppSecretBox"));
  grid->addWidget(appSecret_, 2, 1);
  remove_ = Button(QStringLiteral("删除"), page);
  grid->addWidget(remove_, 2, 2);

  // Two columns: AppKey and the masked secret. RemoveKey and CheckKey read the selected row
  // through selectedItems().front(), which relies on single row selection.
  table_ = new QTableWidget(0, 2, page);
  table_->setHorizontalHeaderLabels({QStringLiteral("AppKey"), QStringLiteral("AppSecret")});
  table_->horizontalHeader()->setStretchLastSection(true);
  // The first column stretches along with the last, so the two share the table's width.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setMinimumHeight(110);
  Name(table_, QStringLiteral("KeyTable"));
  grid->addWidget(table_, 3, 0, 1, 3);

  // keyFileProblem_ is set in the constructor before this builder runs, so the red line appears
  // only for an unusable key file.
  if (!keyFileProblem_.empty()) {
    QLabel* problem = WrappedText(FromGbk(keyFileProblem_), page);
    problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    Name(problem, QStringLiteral("KeyFileProblem"));
    grid->addWidget(problem, 4, 0, 1, 3);
  }

  grid->addWidget(new QLabel(QStringLiteral("检测用宝贝ID："), page), 5, 0);
  offerId_ = new QLineEdit(page);
  offerId_->setPlaceholderText(QStringLiteral("可不填；连接真实市场时请填一个宝贝的ID"));
  Name(offerId_, QStringLiteral("OfferIdBox"));
  grid->addWidget(offerId_, 5, 1);
  checkKey_ = Button(QStringLiteral("检测"), page);
  grid->addWidget(checkKey_, 5, 2);
  keyStatus_ = StatusText(page, QStringLiteral("KeyCheckText"));
  grid->addWidget(keyStatus_, 6, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  // The empty row 7 takes the spare height, which keeps the rows above packed at the top.
  grid->setRowStretch(7, 1);

  connect(add_, &QPushButton::clicked, this, &ConnectionWindow::AddKey);
  connect(remove_, &QPushButton::clicked, this, &ConnectionWindow::RemoveKey);
  connect(checkKey_, &QPushButton::clicked, this, &ConnectionWindow::CheckKey);
  return page;
}

QWidget* ConnectionWindow::BuildServerPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  grid->addWidget(WrappedText(QStringLiteral("密钥列表服务器在启动时提供一份密钥列表"
                                             "（地址后加 /logo.xml）。服务器没有给出密钥时，"
                                             "程序提示后结束。"),
                              page),
                  0, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("服务器地址："), page), 1, 0);
  server_ = new QLineEdit(page);
  server_->setPlaceholderText(QStringLiteral("http://"));
  Name(server_, QStringLiteral("ServerBox"));
  grid->addWidget(server_, 1, 1);
  checkServer_ = Button(QStringLiteral("检测"), page);
  grid->addWidget(checkServer_, 1, 2);
  serverStatus_ = StatusText(page, QStringLiteral("ServerCheckText"));
  grid->addWidget(serverStatus_, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);
  connect(checkServer_, &QPushButton::clicked, this, &ConnectionWindow::CheckServer);
  return page;
}

QWidget* ConnectionWindow::BuildPracticePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->addWidget(WrappedText(
      QStringLiteral(
          "在这台电脑上启动练习市场，不用联网、不用密钥，就可以试着采集店铺、生成数据包。"
          "练习市场只有样例宝贝，生成的数据包不能导入真实店铺。\n\n"
          "随时可以在「下载配置」页点「连接设置…」，改用自己的开放平台密钥。"),
      page));
  layout->addStretch(1);
  return page;
}

desktop::ConnectionChoice ConnectionWindow::Chosen() const {
  // checkedId is -1 when no button is checked, which falls through to kNotChosen.
  switch (ways_->checkedId()) {
    case kKeysPage:
      return desktop::ConnectionChoice::kOwnKeys;
    case kServerPage:
      return desktop::ConnectionChoice::kKeyListServer;
    case kPracticePage:
      return desktop::ConnectionChoice::kPractice;
    default:
      break;
  }
  return desktop::ConnectionChoice::kNotChosen;
}

void ConnectionWindow::Choose(desktop::ConnectionChoice choice) {
  // Any choice other than server or practice, including kNotChosen, opens the keys page.
  int page = kKeysPage;
  if (choice == desktop::ConnectionChoice::kKeyListServer) page = kServerPage;
  if (choice == desktop::ConnectionChoice::kPractice) page = kPracticePage;
  ways_->button(page)->setChecked(true);
  // setChecked does not emit idClicked, so the stack has to be switched here by hand.
  pages_->setCurrentIndex(page);
}

void ConnectionWindow::ShowKeys() {
  // The table is rebuilt from keys_ every time, so row i always shows keys_[i]. RemoveKey,
  // CheckKey and AddKey rely on this when they map a row back to a key.
  table_->setRowCount(static_cast<int>(keys_.size()));
  for (int row = 0; row < static_cast<int>(keys_.size()); ++row) {
    const platform_api::ApiCredential& key = keys_[static_cast<std::size_t>(row)];
    table_->setItem(row, 0, new QTableWidgetItem(Utf8(key.appKey)));
    // Only ever the masked form: the secret itself never reaches a widget after it was typed.
    table_->setItem(row, 1, new QTableWidgetItem(Utf8(desktop::MaskedSecret(key.appSecret))));
  }
}

void ConnectionWindow::ShowMessage(const QString& text) {
  dialogs_.ShowMessage(text, QStringLiteral("提示"));
}

bool ConnectionWindow::TypedPair(platform_api::ApiCredential& credential, bool& typed) {
  // A whitespace-only AppKey counts as empty, but any character in the secret counts as typed.
  // Returning true with typed false means both boxes are empty and credential is untouched.
  typed = !appKey_->text().trimmed().isEmpty() || !appSecret_->text().isEmpty();
  if (!typed) return true;
  const std::string problem =
      desktop::CheckedCredential(ToGbk(appKey_->text()), ToGbk(appSecret_->text()), credential);
  if (problem.empty()) return true;
  ShowMessage(FromGbk(problem));
  return false;
}

void ConnectionWindow::AddKey() {
  platform_api::ApiCredential credential;
  bool typed = false;
  if (!TypedPair(credential, typed)) return;
  if (!typed) {
    ShowMessage(QStringLiteral("请填写 AppKey 和 AppSecret。"));
    return;
  }
  // Wherever PutKey places the pair, the loop below selects the row whose AppKey matches it.
  desktop::PutKey(keys_, credential);
  ShowKeys();
  // Clearing the boxes keeps the secret out of the widgets and stops SaveKeys from adding the same
  // pair again.
  appKey_->clear();
  appSecret_->clear();
  for (int row = 0; row < static_cast<int>(keys_.size()); ++row) {
    if (keys_[static_cast<std::size_t>(row)].appKey == credential.appKey) table_->selectRow(row);
  }
}

void ConnectionWindow::RemoveKey() {
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  if (selected.isEmpty()) return;
  const int row = selected.front()->row();
  // This bounds check guards against a table out of step with keys_.
  if (row < 0 || row >= static_cast<int>(keys_.size())) return;
  // Removed by AppKey rather than by index.
  desktop::RemoveKey(keys_, keys_[static_cast<std::size_t>(row)].appKey);
  ShowKeys();
}

void ConnectionWindow::CheckKey() {
  // The pair typed in the boxes, else the one selected in the list (the only one when there is
  // one).
  platform_api::ApiCredential credential;
  bool typed = false;
  if (!TypedPair(credential, typed)) return;
  if (!typed) {
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    int row = selected.isEmpty() ? -1 : selected.front()->row();
    // Example: with exactly one key and nothing selected, row 0 is checked. With two keys and
    // nothing selected, the message below is shown instead.
    if (row < 0 && keys_.size() == 1) row = 0;
    if (row < 0 || row >= static_cast<int>(keys_.size())) {
      ShowMessage(QStringLiteral("请填写 AppKey 和 AppSecret，或在列表中选中一对密钥。"));
      return;
    }
    credential = keys_[static_cast<std::size_t>(row)];
  }
  std::string offerId = base::Trim(ToGbk(offerId_->text()));
  // An empty ID box falls back to kDefaultCheckOfferId.
  if (offerId.empty()) offerId = std::string(platform_api::kDefaultCheckOfferId);

  // The button stays disabled until the callback runs, allowing one check at a time. It is
  // re-enabled whatever the result.
  checkKey_->setEnabled(false);
  SetValueText(keyStatus_, QStringLiteral("正在检测 %1……").arg(Utf8(credential.appKey)));
  // The callback runs through the executor for this window. The check gets stop_'s token, so save,
  // leave or destruction cancels it.
  platform_api::CheckCredentialAsync(
      client_, openApiHost_, credential, offerId,
      [this](const platform_api::CredentialCheck& check) {
        checkKey_->setEnabled(true);
        SetValueText(keyStatus_, FromGbk(check.message));
      },
      gui_.ExecutorFor(this), stop_.get_token());
}

void ConnectionWindow::CheckServer() {
  // Trimmed and converted with ToGbk exactly as SaveServer does, so the checked address is the one
  // that would be stored.
  const std::string address = base::Trim(ToGbk(server_->text()));
  if (address.empty()) {
    ShowMessage(QStringLiteral("请填写密钥列表服务器的地址。"));
    return;
  }
  checkServer_->setEnabled(false);
  SetValueText(serverStatus_, QStringLiteral("正在加载密钥列表……"));
  client_.Fetch(
      platform_api::KeyListRequest(address, stop_.get_token()),
      [this](const net::FetchResult& answer) {
        std::string failure;
        // An empty pool counts as a failure, with the reason left in failure by PoolFromAnswer.
        const platform_api::CredentialPool pool = platform_api::PoolFromAnswer(answer, &failure);
        checkServer_->setEnabled(true);
        if (pool.empty()) {
          SetValueText(serverStatus_, QStringLiteral("密钥列表加载失败：") + FromGbk(failure));
        } else {
          SetValueText(serverStatus_,
                       QStringLiteral("密钥列表中有 %1 个密钥").arg(static_cast<int>(pool.size())));
        }
      },
      gui_.ExecutorFor(this));
}

bool ConnectionWindow::SaveKeys() {
  // A pair still in the boxes counts as added.
  platform_api::ApiCredential credential;
  bool typed = false;
  if (!TypedPair(credential, typed)) return false;
  if (typed) {
    desktop::PutKey(keys_, credential);
    ShowKeys();
    appKey_->clear();
    appSecret_->clear();
  }
  // At least one key is required to save this way; keys can come from the list or from the boxes
  // just added.
  if (keys_.empty()) {
    ShowMessage(QStringLiteral("请填写 AppKey 和 AppSecret，再点「保存」。"));
    return false;
  }
  const std::string keyFile = desktop::KeyFilePath(optionsPath_);
  if (!keyFileProblem_.empty()) {
    // Its keys could not be read: writing over it would lose them.
    ShowMessage(FromGbk(keyFileProblem_) +
                QStringLiteral("\n\n请先修好或移走这个文件，再保存密钥。"));
    return false;
  }
  std::string why;
  // On failure, why holds the reason; done_ stays false, so the window remains open for another
  // try.
  if (!desktop::WriteKeyFile(keyFile, keys_, &why)) {
    ShowMessage(FromGbk(why));
    return false;
  }
  return true;
}

bool ConnectionWindow::SaveServer() {
  const std::string address = base::Trim(ToGbk(server_->text()));
  if (address.empty()) {
    ShowMessage(QStringLiteral("请填写密钥列表服务器的地址。"));
    return false;
  }
  // The address is written in the same trimmed, converted form that CheckServer uses.
  if (!desktop::WriteConfigServer(optionsPath_, address)) {
    ShowMessage(QStringLiteral("选项文件无法写入：") + Utf8(optionsPath_));
    return false;
  }
  return true;
}

void ConnectionWindow::Save() {
  const desktop::ConnectionChoice choice = Chosen();
  // Only the chosen way's data is written, and the other pages' edits are dropped. A failed step
  // returns before the choice is written, so the stored choice is left unchanged.
  if (choice == desktop::ConnectionChoice::kOwnKeys && !SaveKeys()) return;
  if (choice == desktop::ConnectionChoice::kKeyListServer && !SaveServer()) return;
  // Practice has nothing of its own to store, so only the choice is written for it.
  if (!desktop::WriteConnectionChoice(optionsPath_, choice)) {
    ShowMessage(QStringLiteral("选项文件无法写入：") + Utf8(optionsPath_));
    return;
  }
  // done_ is set before hide, so a later close event is accepted instead of running Leave again.
  done_ = true;
  stop_.request_stop();
  hide();
  emit saved(choice);
}

void ConnectionWindow::Leave() {
  done_ = true;
  stop_.request_stop();
  hide();
  emit left();
}

void ConnectionWindow::closeEvent(QCloseEvent* event) {
  // The close box is 退出 / 取消.
  if (!done_) {
    event->ignore();
    // Leave hides the window and emits left, so the close box acts like the 退出 / 取消 button.
    Leave();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace app
