// The window's parts of continuing runs, price and title rules and collecting only new products:
// the rules group fits below the existing options of the 配置 page and goes through "保存配置";
// "生成数据包" over an unfinished run asks "继续上次未完成的下载？" and continues, starts over or
// does nothing; "只采集新宝贝" leaves out what a chosen list holds and refuses a file it cannot
// read before collecting.

#include <gtest/gtest.h>

#include <QTabWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/bridge/ItemListModel.h"
#include "app/look/NavBar.h"
#include "app/pages/CollectPage.h"
#include "app/pages/OperationLog.h"
#include "app/pages/RulesGroup.h"
#include "app/pages/SettingsPage.h"
#include "app/pages/SkipKnownBox.h"
#include "base/CodePage.h"
#include "desktop/IniFile.h"
#include "run/RunController.h"
#include "run/RunJournal.h"

namespace apptest {
namespace {

// The scan has read its last page.
bool LogDone(app::CollectPage* page) {
  for (const QString& line : page->Log()->Lines()) {
    if (line.contains(QStringLiteral("宝贝下载完成 【共提取了："))) return true;
  }
  return false;
}

TEST(ResumeRulesWindowTest, RulesGroupFitsThePageAndIsSaved) {
  testsupport::TempDir dir;
  const std::string path = dir.File("options.ini");
  testsupport::WriteBytes(path, "[SAVE]\r\ntype=5\r\n");
  desktop::Settings settings;
  FakeDialogs dialogs;
  app::SettingsPage page(path, settings, dialogs);
  page.resize(702, 466);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.Load();
  app::RulesGroup* rules = page.Rules();

  // On a tab of its own, clear of that tab's "保存配置"; every control of it inside.
  QWidget* tabPage = rules->parentWidget();
  QTabWidget* tabs = page.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentWidget(tabPage);
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("价格标题规则"));
  const QRect group = rules->geometry();
  EXPECT_TRUE(tabPage->rect().contains(group)) << group.y() << " " << group.bottom();
  EXPECT_EQ(page.RulesSaveButton()->parentWidget(), tabPage);
  EXPECT_NE(page.SaveButton()->parentWidget(), tabPage);
  EXPECT_FALSE(group.intersects(page.RulesSaveButton()->geometry()));
  for (QWidget* child : rules->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(rules->rect().contains(child->geometry())) << child->objectName().toStdString();
  }

  // Untouched, saving leaves no rules in the file.
  page.FailurePolicyBox()->setCurrentIndex(2);
  page.SaveButton()->click();
  EXPECT_EQ(desktop::ReadIniValue(path, "PACKAGE_RULES", "price_on"), "");

  // A factor that is not a number stops the save.
  rules->PriceBox()->setChecked(true);
  rules->FactorBox()->setText(QStringLiteral("x1.5"));
  dialogs.messages.clear();
  page.SaveButton()->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("价格倍数请填写大于0的数字（最多4位小数）！"));
  EXPECT_EQ(desktop::ReadIniValue(path, "PACKAGE_RULES", "price_on"), "");

  rules->FactorBox()->setText(QStringLiteral("1.5"));
  rules->AdditionBox()->setText(QStringLiteral("2"));
  rules->EndingBox()->setCurrentIndex(3);
  rules->TitleBox()->setChecked(true);
  rules->PrefixBox()->setText(QStringLiteral("【包邮】"));
  rules->Replacements()->item(0, 0)->setText(QStringLiteral("韩版"));
  rules->Replacements()->item(0, 1)->setText(QStringLiteral("欧美"));
  dialogs.messages.clear();
  page.SaveButton()->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("已经保存！"));
  const std::shared_ptr<const run::PackageRules> saved = settings.Rules();
  EXPECT_TRUE(saved->price.enabled);
  EXPECT_EQ(saved->price.factorE4, 15000);
  EXPECT_EQ(saved->price.additionCents, 200);
  EXPECT_EQ(saved->price.ending, run::PriceEnding::k99);
  EXPECT_EQ(saved->title.prefix, base::Gbk("【包邮】"));

  // A page that loads the file shows them.
  desktop::Settings other;
  app::SettingsPage reloaded(path, other, dialogs);
  reloaded.Load();
  EXPECT_EQ(*other.Rules(), *saved);
  EXPECT_TRUE(reloaded.Rules()->PriceBox()->isChecked());
  EXPECT_EQ(reloaded.Rules()->FactorBox()->text(), QStringLiteral("1.5000"));
  EXPECT_EQ(reloaded.Rules()->Replacements()->item(0, 1)->text(), QStringLiteral("欧美"));
}

class ResumeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = std::make_unique<StartedProgram>(std::vector<std::string>{"--latency-ms", "150"});
    ASSERT_TRUE(p_->ok);
    page_ = p_->ImportExampleList();
    ASSERT_NE(page_, nullptr);
    page_->SetSavePath(Q(Package()));
  }
  std::string Package() const { return p_->dir.File("pkg.csv"); }
  bool Idle() const {
    return page_->StartButton()->isEnabled() && !page_->StopButton()->isEnabled();
  }
  // Starts a run and stops it once a few products are in the journal.
  void StartAndStop() {
    page_->StartButton()->click();
    ASSERT_TRUE(WaitFor(
        [&] { return run::ReadJournal(run::JournalPathOf(Package())).records.size() >= 2; }));
    page_->StopButton()->click();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    ASSERT_FALSE(std::filesystem::exists(Package()));
  }
  bool LogHas(const QString& part) const {
    for (const QString& line : page_->Log()->Lines()) {
      if (line.contains(part)) return true;
    }
    return false;
  }

  std::unique_ptr<StartedProgram> p_;
  app::CollectPage* page_ = nullptr;
};

TEST_F(ResumeWindowTest, ContinueRestartOrCancel) {
  StartAndStop();
  const std::string journal = run::JournalPathOf(Package());
  const std::string bytes = testsupport::ReadBytes(journal);

  // Closing the question starts nothing and keeps every file.
  p_->dialogs.resumeAnswer = FakeDialogs::ResumeAnswer::kCancel;
  page_->StartButton()->click();
  EXPECT_EQ(p_->dialogs.resumeQuestions, 1);
  // A run starts within the click or not at all: the controller is still idle once it returns,
  // so no worker is left that could touch the files later.
  EXPECT_EQ(p_->program->Controller()->State(), run::ButtonState::Idle);
  EXPECT_FALSE(page_->Busy());
  EXPECT_TRUE(Idle());
  EXPECT_EQ(testsupport::ReadBytes(journal), bytes);

  // 重新开始: the journal and the picture folder go before the run starts afresh.
  p_->dialogs.resumeAnswer = FakeDialogs::ResumeAnswer::kRestart;
  const std::size_t pictures =
      std::distance(std::filesystem::directory_iterator(p_->dir.File("pkg")),
                    std::filesystem::directory_iterator());
  ASSERT_GT(pictures, 0u);
  testsupport::WriteBytes(p_->dir.File("pkg/left-over.tbi"), "old");
  StartAndStop();
  EXPECT_EQ(p_->dialogs.resumeQuestions, 2);
  EXPECT_FALSE(std::filesystem::exists(p_->dir.File("pkg/left-over.tbi")));
  EXPECT_FALSE(LogHas(QStringLiteral("继续上次未完成的下载")));

  // 继续: the run goes on from the journal and writes the whole package.
  const std::size_t finished = run::ReadJournal(journal).records.size();
  p_->dialogs.resumeAnswer = FakeDialogs::ResumeAnswer::kContinue;
  page_->StartButton()->click();
  EXPECT_EQ(p_->dialogs.resumeQuestions, 3);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Package()) && Idle(); },
                      std::chrono::seconds(60)));
  EXPECT_TRUE(LogHas(QStringLiteral("继续上次未完成的下载：已完成 %1 个宝贝").arg(finished)));
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(p_->program->Controller()->LastTotals().total, 8);
  EXPECT_TRUE(p_->dialogs.messages.empty());
}

TEST(SkipKnownWindowTest, LeavesOutKnownProductsAndRefusesAnUnreadableFile) {
  StartedProgram p;
  ASSERT_TRUE(p.ok);
  app::MainWindow* window = p.program->Window();
  app::CollectPage* page = window->Collect();
  app::SkipKnownBox* box = page->SkipKnown();
  ASSERT_NE(box, nullptr);

  app::NavBar* bar = window->Bar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(4).center().toPoint());
  page->AddressBox()->setText(p.ShopAddress(3));
  QPushButton* add = page->findChild<QPushButton*>(QStringLiteral("添加到列表"));

  // First collection: everything; exported as the list of what is known.
  add->click();
  ASSERT_TRUE(WaitFor([&] { return page->Model()->rowCount() == 33 && LogDone(page); }));
  ASSERT_TRUE(WaitFor([&] { return !page->Busy(); }));  // the scan's end has come back too
  const std::string known = p.dir.File("known.txt");
  p.dialogs.fileAnswers.push_back(Q(known));
  page->ExportList();
  page->ClearList();
  ASSERT_TRUE(WaitFor([&] { return page->Model()->rowCount() == 0; }));
  p.dialogs.messages.clear();

  // A file that cannot be read: a message, and nothing is fetched.
  p.dialogs.multiFileAnswers.push_back({Q(known), Q(p.dir.File("missing.txt"))});
  box->ChooseButton()->click();
  EXPECT_TRUE(box->CheckBox()->isChecked());
  p.sandbox->ClearRequests();
  add->click();
  ASSERT_EQ(p.dialogs.messages.size(), 1u);
  EXPECT_TRUE(p.dialogs.messages[0].text.contains(Q(p.dir.File("missing.txt"))));
  // A scan starts within the click and stays in progress until its end has come back through
  // the event loop, which has not turned since: none was started, so none can fetch later.
  EXPECT_FALSE(page->Busy());
  EXPECT_TRUE(p.sandbox->Requests().empty());
  EXPECT_EQ(page->Model()->rowCount(), 0);

  // The known list alone: the shop gives no new row, and the log says how many it left out.
  p.dialogs.multiFileAnswers.push_back({Q(known)});
  box->ChooseButton()->click();
  add->click();
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& line : page->Log()->Lines()) {
      if (line.endsWith(QStringLiteral("只采集新宝贝：跳过已采集的宝贝 33 个"))) return true;
    }
    return false;
  }));
  EXPECT_EQ(page->Model()->rowCount(), 0);
}

}  // namespace
}  // namespace apptest
