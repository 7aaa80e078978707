/*
 * Tests the start page: its read-only introduction text names adding to the list before building
 * the package, and mentions the page's topics. Its chat link opens the address given at
 * construction through a replaceable URL opener and signals whether that opener succeeded. The
 * link's picture is drawn in code, so it is checked for its size, its many colours, its white
 * pixels and for drawing the same every time.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/pages/StartPage.h"

namespace app {
namespace {

const QString kChat = QStringLiteral("http://127.0.0.1:8964/chat.htm");

TEST(StartPageTest, IntroductionNamesTheTwoStepsInOrder) {
  StartPage page(kChat);
  const QString text = page.Introduction()->toPlainText();
  EXPECT_EQ(text, StartPage::IntroductionText());
  EXPECT_TRUE(page.Introduction()->isReadOnly());
  // indexOf gives −1 for a missing phrase, hence the ASSERT_GE checks before the order is
  // compared.
  const qsizetype add = text.indexOf(QStringLiteral("添加到列表"));
  const qsizetype run = text.indexOf(QStringLiteral("生成数据包"));
  ASSERT_GE(add, 0);
  ASSERT_GE(run, 0);
  EXPECT_LT(add, run);
  for (const char* topic : {"宝贝", "图片", "下载描述图片", "使用条款"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
}

TEST(StartPageTest, ChatLinkOpensTheSupportChatAddress) {
  // Runs once with an opener that succeeds and once with one that fails; the signal must carry
  // that result.
  for (const bool browserStarts : {true, false}) {
    StartPage page(kChat);
    QList<QUrl> opened;
    page.SetUrlOpener([&](const QUrl& url) {
      opened.append(url);
      return browserStarts;
    });
    QSignalSpy activated(&page, &StartPage::chatLinkActivated);
    page.resize(696, 440);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QToolButton* link = page.ChatLink();
    EXPECT_EQ(link->size(), QSize(90, 22));
    EXPECT_TRUE(link->isVisible());
    // (45,11) is the centre of the 90×22 link.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(45, 11));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(kChat));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0].at(0).toBool(), browserStarts);
  }
}

TEST(StartPageTest, ChatLinkPictureIsDrawn) {
  const QImage picture = StartPage::ChatLinkPicture();
  EXPECT_EQ(picture.size(), QSize(90, 22));
  // A button face with a white bubble and white text on blue: many distinct colours, some white.
  QSet<QRgb> colours;
  int white = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      colours.insert(pixel);
      // Counts only opaque pixels with all three channels above 240 as white.
      if (qAlpha(pixel) == 255 && qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240)
        ++white;
    }
  EXPECT_GT(colours.size(), 10);
  EXPECT_GT(white, 60);
  // Drawing twice must give the same image, so the picture depends on nothing that changes between
  // calls.
  EXPECT_EQ(picture, StartPage::ChatLinkPicture());
}

}  // namespace
}  // namespace app
