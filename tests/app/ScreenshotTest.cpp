// The pictures of the user guide and the README, rendered offscreen at the designed size: the main
// window in each collection mode, the 配置 page and the completion window. Each is checked for the
// size it was designed with and for a font that has the Chinese glyphs, then written to
// build/screenshots/ (docs/screenshots/ holds the committed copies).

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/CollectPage.h"
#include "app/CompletionWindow.h"
#include "app/ItemListModel.h"
#include "app/MainWindow.h"
#include "app/NavBar.h"
#include "sandbox/Catalogue.h"

namespace apptest {
namespace {

void Save(const QImage& shot, const char* name) {
  const std::string path = std::string(QUILLARK_BINARY_DIR) + "/screenshots/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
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
  auto shoot = [&](const char* name) {
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(703, 625)) << name;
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

}  // namespace
}  // namespace apptest
