/*
 * Builds the main window at fixed geometry and switches what it shows from the navigation bar.
 * Entries 1 to 6 set the banner picture and text, may choose a collection mode on the 采集 page, and
 * show one of the four pages; entry 7 only signals an exit request. The banner is drawn again when
 * the screen changes, and the close box hides or minimises the window instead of ending the
 * program.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>

#include "app/look/Accessible.h"
#include "app/look/Art.h"
#include "app/look/NavBar.h"
#include "app/look/NavBarAccessible.h"
#include "app/pages/CollectPage.h"
#include "app/pages/HelpPage.h"
#include "app/pages/SettingsPage.h"
#include "app/pages/StartPage.h"
#include "base/Version.h"

namespace app {
namespace {

// What the navigation bar's entries 1..6 show.
struct EntryLook {
  int page;
  QString bannerText;
  QString caption;  // empty: the address box caption stays
  // kUnset means the entry chooses no collection mode, so OnNavEntry leaves the collection page
  // alone.
  collect::CollectionMode mode = collect::CollectionMode::kUnset;
};

const EntryLook& LookOf(int entry) {
  // Indexed by entry − 1, so the caller must keep entry in 1..6, as OnNavEntry does. For example,
  // entry 5 reads looks[4], which is page 2 with its settings banner text.
  static const EntryLook looks[] = {
      {0, {}, {}},
      {1,
       QStringLiteral(
           "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"),
       QStringLiteral("宝贝地址："), collect::CollectionMode::kSingle},
      {1,
       QStringLiteral("【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"),
       QStringLiteral("列表地址："), collect::CollectionMode::kList},
      {1,
       QStringLiteral("【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"),
       QStringLiteral("店铺地址："), collect::CollectionMode::kShop},
      {2, QStringLiteral("可以对采集的一些信息进行设置"), {}},
      {3, {}, {}},
  };
  return looks[entry - 1];
}

}  // namespace

MainWindow::MainWindow(items::ItemList& list, desktop::Settings& settings, net::Client& client,
                       GuiQueue& gui, std::string optionsPath, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent) {
  // The title starts without the practice note; SetPractice adds it later.
  setWindowTitle(Title(false));
  setWindowIcon(AppIcon());
  setGeometry(50, 50, kWidth, kDesignedHeight);
  NameWindow(this, QStringLiteral("MainWindow"));

  navBar_ = new NavBar(this);
  AttachNavBarAccessibility(navBar_);
  navBar_->setGeometry(0, 0, 736, 64);
  Name(navBar_, QStringLiteral("NavBar"));
  connect(navBar_, &NavBar::itemClicked, this, &MainWindow::OnNavEntry);

  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  separator->setGeometry(0, 64, 755, 2);

  banner_ = new QLabel(this);
  banner_->setGeometry(-1, 65, 704, 38);
  banner_->setScaledContents(false);
  Name(banner_, QStringLiteral("ModeBanner"));
  bannerText_ = new QLabel(banner_);
  // Placed at 160,10 because the banner picture is a plain colour from x = 150 on, which keeps the
  // text readable.
  bannerText_->setGeometry(160, 10, 528, 24);
  bannerText_->setAttribute(Qt::WA_TranslucentBackground);
  Name(bannerText_, QStringLiteral("ModeBannerText"));

  pages_ = new QTabWidget(this);
  // Starts at the designed height; SetFinalHeights later shrinks it to kPageHeight.
  pages_->setGeometry(-3, 107, 702, kDesignedPageHeight);
  // The navigation bar chooses the page; the page control shows no tabs of its own.
  pages_->tabBar()->hide();
  // Nor does it take the focus: its hidden tab bar would hold Tab on the way from the bar to the
  // page and let it go nowhere.
  pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
  pages_->setDocumentMode(true);
  Name(pages_, QStringLiteral("PageControl"));
  startPage_ = new StartPage(QString());
  collect_ = new CollectPage(list, gui, dialogs);
  settingsPage_ = new SettingsPage(std::move(optionsPath), settings, dialogs);
  helpPage_ = new HelpPage(client, gui, QString());
  // The order of the tabs gives the page indices that EntryLook uses: 0 开始, 1 采集, 2 配置, 3 帮助.
  pages_->addTab(startPage_, QStringLiteral("开始"));
  pages_->addTab(collect_, QStringLiteral("采集"));
  pages_->addTab(settingsPage_, QStringLiteral("配置"));
  pages_->addTab(helpPage_, QStringLiteral("帮助"));
  pages_->setCurrentIndex(0);
}

MainWindow::~MainWindow() = default;

QString MainWindow::Title(bool practice) {
  const QString title = QString::fromLatin1(base::kProductTitle);
  return practice ? title + QStringLiteral(" — 离线练习") : title;
}

void MainWindow::SetPractice(bool practice) {
  setWindowTitle(Title(practice));
  // The accessible name follows the title, so assistive technology also reads the practice note.
  setAccessibleName(windowTitle());
}

void MainWindow::SetConnectionSummary(const QString& summary) {
  startPage_->SetConnectionSummary(summary);
}

void MainWindow::SetBannerEntry(int entry) {
  // An out-of-range entry is ignored, and bannerEntry_ keeps its last value.
  if (entry < 1 || entry > 6) return;
  bannerEntry_ = entry;
  // The picture is drawn for the current device pixel ratio; event() draws it again after a screen
  // change.
  banner_->setPixmap(QPixmap::fromImage(ModeBanner(entry, devicePixelRatioF())));
}

void MainWindow::SetBannerText(const QString& text) {
  SetValueText(bannerText_, text);
}

void MainWindow::SetFinalHeights() {
  // After this call the window can no longer be resized by the user.
  setFixedSize(kWidth, kHeight);
  pages_->resize(pages_->width(), kPageHeight);
}

void MainWindow::SetHelpBrowserHeight(int height) {
  helpPage_->SetBrowserHeight(height);
}

void MainWindow::BuildNavBar() {
  SetUpProgramNavBar(*navBar_);
}

void MainWindow::SetAddresses(const QString& helpPage, const QString& supportChat,
                              const QString& sampleShop) {
  helpPage_->SetHelpAddress(helpPage);
  startPage_->SetSupportChatAddress(supportChat);
  collect_->SetSampleShopAddress(sampleShop);
}

void MainWindow::OnNavEntry(int entry) {
  if (entry < 1 || entry > 7) return;
  // Only the signal is sent; whoever receives it decides whether the program ends.
  if (entry == 7) {
    emit exitRequested();
    return;
  }
  const EntryLook& look = LookOf(entry);
  // For example, entry 3 shows banner 3 and its text, chooses kList with the caption "列表地址：", then
  // shows page 1.
  SetBannerEntry(entry);
  SetBannerText(look.bannerText);
  if (look.mode != collect::CollectionMode::kUnset) collect_->ChooseMode(look.mode, look.caption);
  pages_->setCurrentIndex(look.page);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program ends only through the exit confirmation.
  event->ignore();
  // Without a tray icon a hidden window could not be brought back, so it is minimised instead.
  if (trayAvailable_) {
    hide();
  } else {
    showMinimized();
  }
}

bool MainWindow::event(QEvent* event) {
  // On another screen the device pixel ratio may differ: the banner is drawn again for it.
  if (event->type() == QEvent::ScreenChangeInternal && bannerEntry_ > 0) {
    SetBannerEntry(bannerEntry_);
  }
  return QWidget::event(event);
}

void MainWindow::changeEvent(QEvent* event) {
  // The bar is asked to repaint on every activation change; the base class still handles the event
  // afterwards.
  if (event->type() == QEvent::ActivationChange) navBar_->RequestRedraw();
  QWidget::changeEvent(event);
}

}  // namespace app
