// The pictures of the user guide and the README, rendered offscreen at the designed size: the main
// window in each collection mode, the 配置 page, the completion window and the connection window.
// Each is checked for the size it was designed with and for a font that has the Chinese glyphs,
// then written to build/screenshots/ (docs/screenshots/ holds the committed copies).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QSignalSpy>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/bridge/GuiQueue.h"
#include "app/bridge/ItemListModel.h"
#include "app/look/NavBar.h"
#include "app/pages/CollectPage.h"
#include "app/windows/CompletionWindow.h"
#include "app/windows/ConnectionWindow.h"
#include "net/Client.h"
#include "sandbox/Catalogue.h"

namespace apptest {
namespace {

// At a scale factor other than 1 (QT_SCALE_FACTOR) the file name says so: main-list@1.5x.png.
void Save(const QImage& shot, const char* name) {
  std::string file = name;
  if (shot.devicePixelRatio() != 1.0) {
    file.insert(file.rfind('.'),
                "@" + QString::number(shot.devicePixelRatio()).toStdString() + "x");
  }
  const std::string path = std::string(QUILLARK_BINARY_DIR) + "/screenshots/" + file;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
}

// Controls whose one-line caption does not fit the room they were given, as "caption (needs
// W x H, has w x h)".
QStringList ClippedCaptions(QWidget* root) {
  QStringList clipped;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    if (!widget->isVisibleTo(root)) continue;
    QString caption;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) caption = button->text();
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap()) {
      caption = label->text();
    }
    if (caption.isEmpty()) {
      // A label that wraps needs the height its text takes at its width.
      auto* label = qobject_cast<QLabel*>(widget);
      if (label == nullptr || !label->wordWrap() || label->text().isEmpty()) continue;
      const int needs = label->heightForWidth(label->width());
      if (needs > label->height()) {
        clipped.append(QStringLiteral("%1... (needs height %2, has %3)")
                           .arg(label->text().left(8))
                           .arg(needs)
                           .arg(label->height()));
      }
      continue;
    }
    // A control that reaches past its parent is cut off there.
    if (QWidget* parent = widget->parentWidget();
        parent != nullptr && !parent->rect().contains(widget->geometry())) {
      clipped.append(QStringLiteral("%1 (reaches past its parent)").arg(caption));
    }
    const QSize needs = widget->sizeHint();
    if (needs.width() > widget->width() || needs.height() > widget->height()) {
      clipped.append(QStringLiteral("%1 (needs %2x%3, has %4x%5)")
                         .arg(caption)
                         .arg(needs.width())
                         .arg(needs.height())
                         .arg(widget->width())
                         .arg(widget->height()));
    }
  }
  return clipped;
}

void ChooseEntry(app::MainWindow* window, int entry) {
  app::NavBar* bar = window->Bar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(entry).center().toPoint());
}

TEST(ScreenshotTest, EachCollectionModeTheSettingsPageAndTheCompletionWindow) {
  StartedProgram p;
  ASSERT_TRUE(p.ok);
  app::MainWindow* window = p.program->Window();
  app::CollectPage* page = window->Collect();
  QRawFont cjk = QRawFont::fromFont(page->ModeLabel()->font(), QFontDatabase::SimplifiedChinese);
  ASSERT_TRUE(cjk.supportsCharacter(QChar(0x91C7)));  // 采: the glyphs are drawn, not boxes
  const qreal ratio = window->devicePixelRatioF();
  auto shoot = [&](const char* name) {
    ASSERT_TRUE(WaitFor([&] { return LogDrawn(*page->Log()); })) << name;
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(703, 625)) << name;
    EXPECT_EQ(shot.devicePixelRatio(), ratio) << name;
    // Sharp: the bar and the banner are drawn in device pixels, not scaled up from logical ones.
    EXPECT_EQ(window->Bar()->Buffer().devicePixelRatio(), ratio) << name;
    EXPECT_EQ(window->Banner()->pixmap().devicePixelRatio(), ratio) << name;
    const QStringList clipped = ClippedCaptions(window);
    EXPECT_TRUE(clipped.isEmpty())
        << name << ": " << clipped.join(QStringLiteral("; ")).toStdString();
    Save(shot, name);
  };
  QSignalSpy ended(page, &app::CollectPage::scanEnded);
  auto add = [&](const QString& address) {
    const int before = ended.count();
    page->AddressBox()->setText(address);
    page->findChild<QPushButton*>(QStringLiteral("添加到列表"))->click();
    ASSERT_TRUE(WaitFor([&] { return ended.count() == before + 1; }, std::chrono::seconds(60)));
    ASSERT_TRUE(WaitFor(
        [&] { return page->Model()->rowCount() == static_cast<int>(p.program->List().Count()); }));
  };

  ChooseEntry(window, 2);
  // An offer of shop1 whose product page carries its marker.
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Offer* offer = nullptr;
  for (std::size_t index : catalogue.FindShop("shop1.localhost")->listing.offers) {
    offer = &catalogue.offers[index];
    if (offer->productPage != sandbox::ProductPageVariant::kNoOfferIdMarker) break;
  }
  ASSERT_NE(offer, nullptr);
  add(QString::fromStdString(p.sandbox->HostUrl(std::string(sandbox::kProductHost)) + "/offer/" +
                             offer->offerId + ".html"));
  shoot("main-single.png");

  ChooseEntry(window, 3);
  add(QString::fromStdString(p.sandbox->HostUrl("list.localhost") + "/category-2004.htm"));
  shoot("main-list.png");

  ChooseEntry(window, 4);
  add(p.ShopAddress(3));
  EXPECT_GT(page->Model()->rowCount(), 30);
  shoot("main-shop.png");

  ChooseEntry(window, 5);
  shoot("settings.png");

  ChooseEntry(window, 4);
  page->StartButton()->click();
  ASSERT_TRUE(WaitFor([&] { return page->Completion()->isVisible(); }, std::chrono::seconds(120)));
  const QImage done = page->Completion()->grab().toImage();
  EXPECT_FALSE(done.isNull());
  Save(done, "completion.png");
}

// The connection window of a first start, with two pairs listed and one checked; each of its three
// ways without a clipped caption.
TEST(ScreenshotTest, ConnectionWindow) {
  testsupport::SandboxProcess sandbox;
  testsupport::TempDir dir;
  net::Client client;
  app::GuiQueue gui;
  FakeDialogs dialogs;
  app::ConnectionWindow window(app::ConnectionWindow::Purpose::kFirstStart, dir.File("options.ini"),
                               "127.0.0.1:" + std::to_string(sandbox.Port()), client, gui, dialogs);
  window.show();
  const qreal ratio = window.devicePixelRatioF();
  for (std::size_t i = 0; i < 2; ++i) {
    const sandbox::Credential& key = sandbox::TheCatalogue().credentials[i];
    window.AppKeyBox()->setText(QString::fromStdString(key.appKey));
    window.AppSecretBox()->setText(QString::fromStdString(key.appSecret));
    window.AddButton()->click();
  }
  window.KeyCheckButton()->click();
  ASSERT_TRUE(WaitFor([&] { return window.KeyCheckButton()->isEnabled(); }));
  EXPECT_EQ(window.KeyCheckText()->text(), QStringLiteral("密钥可用"));
  EXPECT_TRUE(dialogs.messages.empty());

  for (QRadioButton* way : {window.ServerWay(), window.PracticeWay(), window.KeysWay()}) {
    way->click();
    QCoreApplication::processEvents();
    const QStringList clipped = ClippedCaptions(&window);
    EXPECT_TRUE(clipped.isEmpty())
        << way->text().toStdString() << ": " << clipped.join(QStringLiteral("; ")).toStdString();
  }
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.devicePixelRatio(), ratio);
  EXPECT_EQ(shot.size(), window.size() * ratio);
  Save(shot, "connection.png");
}

}  // namespace
}  // namespace apptest
