#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeDialogs.h"
#include "ZipMember.h"
#include "app/bridge/SpreadsheetHandOff.h"
#include "base/CodePage.h"
#include "support/TempDir.h"

namespace app {
namespace {

// Three rows as collection leaves them: GBK texts; the first product is titled by its 18-digit
// ID, prices that look like numbers, and a title that looks like a formula.
std::vector<items::ItemRow> ThreeRows() {
  return {
      {"123456789012345678", "0012.50", "https://detail.1688.com/offer/123456789012345678.html",
       "123456789012345678"},
      {base::Gbk("女式 真皮 手提包"), "1e5", "https://detail.1688.com/offer/41.html", "41"},
      {"=SUM(1,2)", "-7", "http://shop1.localhost:8964/offer/42.html", "42"},
  };
}

// The header row and the three rows as the spreadsheet must show them (UTF-8).
const QStringList kExpectedRows = {
    QStringLiteral("宝贝名称|宝贝价格|宝贝地址"),
    QStringLiteral(
        "123456789012345678|0012.50|https://detail.1688.com/offer/123456789012345678.html"),
    QStringLiteral("女式 真皮 手提包|1e5|https://detail.1688.com/offer/41.html"),
    QStringLiteral("=SUM(1,2)|-7|http://shop1.localhost:8964/offer/42.html"),
};

class SpreadsheetHandOffTest : public ::testing::Test {
 protected:
  SpreadsheetHandOff HandOff(const std::string& directory) {
    SpreadsheetHandOff handOff(QString::fromStdString(directory), dialogs_);
    handOff.SetUrlOpener([this](const QUrl& url) {
      opened_.append(url);
      return openerResult_;
    });
    return handOff;
  }

  // One member of the workbook as text.
  static QString Member(const QString& xlsx, const QString& member) {
    return QString::fromUtf8(apptest::ZipMember(xlsx, member));
  }

  testsupport::TempDir dir_;
  QList<QUrl> opened_;
  bool openerResult_ = true;
  apptest::FakeDialogs dialogs_;
  std::vector<apptest::ShownMessage>& shown_ = dialogs_.messages;
};

TEST_F(SpreadsheetHandOffTest, WritesTextCellsInColumnsAToCAndOpensTheFile) {
  SpreadsheetHandOff handOff = HandOff(dir_.Path());
  ASSERT_TRUE(handOff.Open(ThreeRows()));
  const QString xlsx = QString::fromStdString(dir_.File("temp.xlsx"));
  EXPECT_EQ(QDir::toNativeSeparators(handOff.FilePath()), QDir::toNativeSeparators(xlsx));
  EXPECT_TRUE(shown_.empty());
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(xlsx));
  EXPECT_FALSE(QFile::exists(xlsx + QStringLiteral(".part")));

  // Every cell is a string cell with the one style whose number format is text (built-in 49,
  // "@"), in columns A to C of rows 1 to 4.
  const QString sheet = Member(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
  static const QRegularExpression cellPattern(QStringLiteral("<c ([^>]*?)/?>"));
  QStringList references;
  QString style;
  for (auto it = cellPattern.globalMatch(sheet); it.hasNext();) {
    const QString attributes = it.next().captured(1);
    const QString reference =
        QRegularExpression(QStringLiteral("r=\"([A-Z]+[0-9]+)\"")).match(attributes).captured(1);
    references.append(reference);
    EXPECT_TRUE(attributes.contains(QStringLiteral("t=\"s\""))) << attributes.toStdString();
    const QString s =
        QRegularExpression(QStringLiteral("s=\"([0-9]+)\"")).match(attributes).captured(1);
    EXPECT_FALSE(s.isEmpty()) << reference.toStdString() << " has no style";
    if (style.isEmpty()) style = s;
    EXPECT_EQ(s, style) << reference.toStdString();
  }
  EXPECT_EQ(references.join(QLatin1Char(' ')),
            QStringLiteral("A1 B1 C1 A2 B2 C2 A3 B3 C3 A4 B4 C4"));
  // That style's number format is text: the built-in format 49 or a format whose code is "@".
  const QString styles = Member(xlsx, QStringLiteral("xl/styles.xml"));
  const QString cellXfs =
      styles.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
  const QStringList xfs = cellXfs.split(QStringLiteral("<xf "), Qt::SkipEmptyParts).mid(1);
  ASSERT_GT(xfs.size(), style.toInt()) << cellXfs.toStdString();
  const QString format = QRegularExpression(QStringLiteral("numFmtId=\"([0-9]+)\""))
                             .match(xfs[style.toInt()])
                             .captured(1);
  EXPECT_TRUE(
      format == QStringLiteral("49") ||
      styles.contains(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"@\"/>").arg(format)))
      << "format " << format.toStdString() << " in " << styles.toStdString();

  const QString strings = Member(xlsx, QStringLiteral("xl/sharedStrings.xml"));
  for (const QString& row : kExpectedRows)
    for (const QString& cell : row.split(QLatin1Char('|')))
      EXPECT_TRUE(strings.contains(cell.toHtmlEscaped())) << cell.toStdString();
}

// LibreOffice Calc: on the search path, else in its usual folder under the programs folder.
QString FindCalc() {
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  const QString programs = qEnvironmentVariable("ProgramFiles");
  if (!onPath.isEmpty() || programs.isEmpty()) return onPath;
  return QStandardPaths::findExecutable(QStringLiteral("soffice"),
                                        {programs + QStringLiteral("/LibreOffice/program")});
}

// LibreOffice reads the workbook back: every cell text, the 18-digit number exact.
TEST_F(SpreadsheetHandOffTest, CalcReadsEveryCellAsExactText) {
  const QString soffice = FindCalc();
  if (soffice.isEmpty()) {
    // Linux test machines have Calc (scripts/install-deps installs it), so a missing one is a
    // broken set-up, not a reason to pass. The Wine prefix of the Windows tests has none: the
    // workbook is written by the same code there and checked by the test above.
    if (QUILLARK_CALC_REQUIRED) {
      FAIL() << "soffice (LibreOffice Calc) is not installed; scripts/install-deps installs "
                "libreoffice-calc-nogui for this test";
    }
    GTEST_SKIP() << "no LibreOffice Calc on this system";
  }
  SpreadsheetHandOff handOff = HandOff(dir_.Path());
  ASSERT_TRUE(handOff.Open(ThreeRows()));

  // Separator ",", text in double quotes, UTF-8, and every text cell quoted: a cell read as a
  // number would come out unquoted (and an 18-digit number rounded).
  QProcess calc;
  calc.setProcessChannelMode(QProcess::MergedChannels);
  calc.start(
      soffice,
      {QStringLiteral("-env:UserInstallation=") +
           QUrl::fromLocalFile(QString::fromStdString(dir_.File("profile")))
               .toString(QUrl::FullyEncoded),
       QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true"),
       QStringLiteral("--outdir"), QString::fromStdString(dir_.File("out")), handOff.FilePath()});
  ASSERT_TRUE(calc.waitForFinished(180000)) << "soffice did not finish within 3 minutes";
  const std::string output = calc.readAll().toStdString();
  ASSERT_EQ(calc.exitCode(), 0) << output;
  QFile csv(QString::fromStdString(dir_.File("out/temp.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << output;
  const QStringList lines =
      QString::fromUtf8(csv.readAll())
          .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
  QStringList expected;
  for (const QString& row : kExpectedRows)
    expected.append(QLatin1Char('"') + row.split(QLatin1Char('|')).join(QStringLiteral("\",\"")) +
                    QLatin1Char('"'));
  EXPECT_EQ(lines, expected);
}

TEST_F(SpreadsheetHandOffTest, WriteFailureShowsTheMessageAndChangesNothing) {
  testsupport::WriteBytes(dir_.File("a-file"), "x");
  const std::string directories[] = {dir_.File("no-such-folder"), dir_.File("a-file")};
  for (const std::string& directory : directories) {
    shown_.clear();
    SpreadsheetHandOff handOff = HandOff(directory);
    EXPECT_FALSE(handOff.Open(ThreeRows())) << directory;
    ASSERT_EQ(shown_.size(), 1u) << directory;
    EXPECT_EQ(shown_[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(shown_[0].text.contains(handOff.FilePath())) << shown_[0].text.toStdString();
    EXPECT_TRUE(opened_.isEmpty());
  }
  EXPECT_EQ(testsupport::ReadBytes(dir_.File("a-file")), "x");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("no-such-folder")));
}

TEST_F(SpreadsheetHandOffTest, FileThatCannotBeOpenedShowsTheMessage) {
  openerResult_ = false;
  SpreadsheetHandOff handOff = HandOff(dir_.Path());
  EXPECT_FALSE(handOff.Open(ThreeRows()));
  EXPECT_EQ(opened_.size(), 1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, QStringLiteral("提示"));
  EXPECT_TRUE(QFile::exists(handOff.FilePath()));
}

TEST_F(SpreadsheetHandOffTest, ANewHandOffReplacesTheLastFile) {
  SpreadsheetHandOff handOff = HandOff(dir_.Path());
  ASSERT_TRUE(handOff.Open(ThreeRows()));
  ASSERT_TRUE(handOff.Open({{"only", "1", "http://a/", "1"}}));
  const QString strings = Member(handOff.FilePath(), QStringLiteral("xl/sharedStrings.xml"));
  EXPECT_TRUE(strings.contains(QStringLiteral(">only<")));
  EXPECT_FALSE(strings.contains(QStringLiteral("123456789012345678")));
  EXPECT_EQ(opened_.size(), 2);
}

}  // namespace
}  // namespace app
