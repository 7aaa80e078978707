// The run buttons against the sandbox: "生成数据包" writes the package the command line writes for
// the same list and opens the completion window; Pause then Stop ends with idle buttons and no
// package; the start checks answer with their messages.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/bridge/ItemListModel.h"
#include "app/pages/CollectPage.h"
#include "app/pages/OperationLog.h"
#include "app/windows/CompletionWindow.h"
#include "run/PackageFormat.h"
#include "run/RunController.h"

namespace apptest {
namespace {

const std::string kExampleList = std::string(QUILLARK_SOURCE_DIR) + "/examples/sandbox-items.txt";

// The package lines after the header, each with its main-picture names (which carry the time of
// the run) replaced by "N", sorted: the workers add lines in the order they finish.
std::vector<std::string> ComparableLines(const std::string& bytes, std::size_t headerSize) {
  static const QRegularExpression name(QStringLiteral("[0-9a-f]{32}(?=:1:[0-9]+:\\|;)"));
  std::vector<std::string> lines;
  std::size_t start = headerSize;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    QString line = QString::fromLatin1(bytes.substr(start, end - start));
    lines.push_back(line.replace(name, QStringLiteral("N")).toLatin1().toStdString());
    start = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::size_t FileCount(const std::string& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) ++count;
  }
  return count;
}

class RunWindowTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> sandboxArgs = {}) {
    p_ = std::make_unique<StartedProgram>(std::move(sandboxArgs));
    ASSERT_TRUE(p_->ok);
    // The list comes in through "导入列表".
    page_ = p_->ImportExampleList();
    ASSERT_NE(page_, nullptr);
  }
  bool Idle() const {
    return page_->StartButton()->isEnabled() && !page_->PauseButton()->isEnabled() &&
           !page_->StopButton()->isEnabled() &&
           page_->PauseButton()->text() == QStringLiteral("暂停");
  }

  std::unique_ptr<StartedProgram> p_;
  app::CollectPage* page_ = nullptr;
};

TEST_F(RunWindowTest, StartWritesTheSamePackageAsTheCommandLine) {
  Start();
  std::filesystem::create_directories(p_->dir.File("gui"));
  std::filesystem::create_directories(p_->dir.File("cli"));
  const std::string package = p_->dir.File("gui/package.csv");
  page_->SetSavePath(Q(package));

  page_->StartButton()->click();
  ASSERT_TRUE(WaitFor([&] { return page_->Completion()->isVisible(); }, std::chrono::seconds(120)));
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_TRUE(p_->dialogs.messages.empty());

  QProcess cli;
  const std::string cliPackage = p_->dir.File("cli/package.csv");
  // Wine now and then fails to make a process (system error 1359): up to three starts.
  for (int start = 0; start < 3; ++start) {
    cli.start(
        QStringLiteral(QUILLARK_CLI_PATH),
        {QStringLiteral("--options"), Q(p_->OptionsPath()), QStringLiteral("run"),
         QStringLiteral("--list"), Q(kExampleList), QStringLiteral("--package"), Q(cliPackage)});
    if (cli.waitForStarted(60000)) break;
  }
  ASSERT_TRUE(cli.waitForFinished(180000)) << cli.errorString().toStdString();
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

  const std::string ours = testsupport::ReadBytes(package);
  const std::string theirs = testsupport::ReadBytes(cliPackage);
  const std::string header = run::PackageHeaderBytes(run::PackageFormat::TaobaoAssistant);
  ASSERT_GT(ours.size(), header.size());
  EXPECT_EQ(ours.substr(0, header.size()), header);
  EXPECT_EQ(theirs.substr(0, header.size()), header);
  EXPECT_EQ(ComparableLines(ours, header.size()), ComparableLines(theirs, header.size()));
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(FileCount(p_->dir.File("gui/package")), FileCount(p_->dir.File("cli/package")));
  EXPECT_GT(FileCount(p_->dir.File("gui/package")), 0u);

  // The completion window: the totals, at the bottom right of the screen's free area.
  const run::RunTotals totals = p_->program->Controller()->LastTotals();
  EXPECT_EQ(totals.total, 8);
  app::CompletionWindow* done = page_->Completion();
  EXPECT_EQ(done->windowTitle(), QStringLiteral("复制完成！"));
  EXPECT_EQ(done->TotalText(), QStringLiteral("下载总数： 8"));
  EXPECT_EQ(done->SuccessText(), QStringLiteral("成功下载： %1").arg(totals.successCount));
  EXPECT_EQ(done->FailureText(), QStringLiteral("下载失败： %1").arg(totals.failureCount));
  EXPECT_EQ(done->size(), QSize(212, 148));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(done->pos(), QPoint(area.right() + 1 - 212 - 10, area.bottom() + 1 - 148 - 30));
  const QStringList log = page_->Log()->Lines();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.first().endsWith(QStringLiteral("  去除空ID宝贝【实际宝贝数量为8  个宝贝】")));
  EXPECT_TRUE(log.last().endsWith(QStringLiteral(" 文件写成功！"))) << log.last().toStdString();
  EXPECT_EQ(page_->CounterLabel()->text(), QStringLiteral("8"));

  // The narrow button opens the window again with the same totals.
  done->close();
  page_->findChild<QPushButton*>(QStringLiteral("CompletionButton"))->click();
  EXPECT_TRUE(done->isVisible());
  EXPECT_EQ(done->TotalText(), QStringLiteral("下载总数： 8"));
  EXPECT_EQ(done->SuccessText(), QStringLiteral("成功下载： %1").arg(totals.successCount));
}

TEST_F(RunWindowTest, PauseThenStopLeavesIdleButtonsAndNoPackage) {
  // Slow answers keep the workers inside their first products for a while.
  Start({"--latency-ms", "300"});
  const std::string package = p_->dir.File("stopped.csv");
  page_->SetSavePath(Q(package));

  page_->StartButton()->click();
  ASSERT_TRUE(WaitFor([&] { return page_->PauseButton()->isEnabled(); }));
  EXPECT_FALSE(page_->StartButton()->isEnabled());
  EXPECT_TRUE(page_->StopButton()->isEnabled());
  page_->PauseButton()->click();
  ASSERT_TRUE(WaitFor([&] { return page_->PauseButton()->text() == QStringLiteral("继续"); }));
  EXPECT_EQ(page_->PauseButton()->accessibleName(), QStringLiteral("继续"));
  EXPECT_TRUE(page_->PauseButton()->isEnabled());
  page_->StopButton()->click();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }, std::chrono::seconds(30)));

  EXPECT_FALSE(std::filesystem::exists(package));
  EXPECT_FALSE(page_->Completion()->isVisible());
  for (const QString& line : page_->Log()->Lines())
    EXPECT_FALSE(line.endsWith(QStringLiteral(" 文件写成功！")));
  // Nothing more arrives later: the workers have ended, and what they posted is handled.
  p_->program->Controller()->WaitUntilIdle();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(std::filesystem::exists(package));
}

TEST_F(RunWindowTest, StartChecksAnswerWithTheirMessages) {
  Start();
  page_->SetSavePath(QString());
  page_->StartButton()->click();
  ASSERT_EQ(p_->dialogs.messages.size(), 1u);
  EXPECT_EQ(p_->dialogs.messages[0].text, QStringLiteral("请检查保存的文件名是否正确！"));
  EXPECT_EQ(p_->dialogs.messages[0].title, QStringLiteral("提示"));
  // A refused start starts nothing: the run is idle at once and posted nothing.
  EXPECT_EQ(p_->program->Controller()->State(), run::ButtonState::Idle);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Idle());

  // An empty list: nothing at all.
  page_->ClearList();
  page_->SetSavePath(Q(p_->dir.File("x.csv")));
  page_->StartButton()->click();
  EXPECT_EQ(p_->program->Controller()->State(), run::ButtonState::Idle);
  QCoreApplication::processEvents();
  EXPECT_EQ(p_->dialogs.messages.size(), 1u);
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(page_->Log()->Lines().isEmpty());
}

}  // namespace
}  // namespace apptest
