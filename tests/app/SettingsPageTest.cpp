// The 配置 page over the settings core: the check boxes act on the run at once, the combo box and
// the radio buttons only through "保存配置", and saving with nothing chosen in the combo box.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "AppTestSupport.h"
#include "app/pages/SettingsPage.h"
#include "base/CodePage.h"
#include "desktop/IniFile.h"

namespace apptest {
namespace {

class SettingsPageTest : public ::testing::Test {
 protected:
  SettingsPageTest() : page_(Path(), settings_, dialogs_) {}
  std::string Path() const { return dir_.File("options/options.ini"); }
  void WriteFile(const std::string& utf8) {
    std::filesystem::create_directories(dir_.File("options"));
    testsupport::WriteBytes(Path(), base::Utf8ToGbk(utf8));
  }
  std::string Read(const char* section, const char* key) const {
    return base::GbkToUtf8(desktop::ReadIniValue(Path(), section, key));
  }

  testsupport::TempDir dir_;
  desktop::Settings settings_;
  FakeDialogs dialogs_;
  app::SettingsPage page_;
};

TEST_F(SettingsPageTest, SaveWithAnEmptyComboBoxWritesOnlyTheCheckBoxes) {
  // "fall" holds a value the page does not know: the combo box keeps its empty selection.
  WriteFile("[DL_PIC]\r\ndownload=真\r\nfall=4\r\n[SAVE]\r\ntype=4\r\n");
  page_.Load();
  EXPECT_EQ(page_.FailurePolicyBox()->currentIndex(), -1);
  EXPECT_EQ(page_.FailurePolicyBox()->currentText(), QString());
  EXPECT_EQ(settings_.pictureFailurePolicy.load(), 0);
  EXPECT_TRUE(page_.DownloadPicturesBox()->isChecked());
  EXPECT_FALSE(page_.TaobaoOnlyBox()->isChecked());
  EXPECT_TRUE(page_.TaobaoOnlyBox()->isEnabled());
  EXPECT_TRUE(page_.BusinessAssistantButton()->isChecked());
  EXPECT_EQ(settings_.packageFormat.load(), 4);

  page_.DownloadPicturesBox()->setChecked(false);
  page_.TaobaoOnlyBox()->setChecked(true);
  page_.TaobaoAssistantButton()->setChecked(true);
  page_.SaveButton()->click();

  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("请设置图片下载失败处理方式"));
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("信息："));
  EXPECT_EQ(Read("DL_PIC", "download"), "假");
  EXPECT_EQ(Read("DL_PIC", "taobao_only"), "真");
  EXPECT_EQ(Read("DL_PIC", "fall"), "4");
  EXPECT_EQ(Read("SAVE", "type"), "4");
  EXPECT_EQ(settings_.pictureFailurePolicy.load(), 0);
  EXPECT_EQ(settings_.packageFormat.load(), 4);
}

TEST_F(SettingsPageTest, CheckBoxesActAtOnceTheRestOnlyThroughSave) {
  page_.Load();  // no file: the first-start choices
  EXPECT_FALSE(page_.DownloadPicturesBox()->isChecked());
  EXPECT_FALSE(page_.TaobaoOnlyBox()->isEnabled());
  EXPECT_EQ(page_.FailurePolicyBox()->currentText(), QStringLiteral("重新下载 仍失败删除"));
  EXPECT_TRUE(page_.TaobaoAssistantButton()->isChecked());
  EXPECT_EQ(settings_.Format(), run::PackageFormat::TaobaoAssistant);

  // The run reads the boxes' state without a save.
  page_.DownloadPicturesBox()->click();
  EXPECT_TRUE(settings_.DownloadDescriptionPictures());
  // A later click does not enable the second box: only the load decides that.
  EXPECT_FALSE(page_.TaobaoOnlyBox()->isEnabled());
  page_.TaobaoOnlyBox()->setChecked(true);
  EXPECT_TRUE(settings_.TaobaoOnly());

  // Combo box and radio buttons change nothing until saved.
  page_.FailurePolicyBox()->setCurrentIndex(0);
  page_.BusinessAssistantButton()->click();
  EXPECT_EQ(settings_.FailurePolicy(), run::PictureFailurePolicy::RetryThenRemove);
  EXPECT_EQ(settings_.Format(), run::PackageFormat::TaobaoAssistant);
  EXPECT_TRUE(dialogs_.messages.empty());

  page_.SaveButton()->click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("已经保存！"));
  EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("提示"));
  EXPECT_EQ(settings_.FailurePolicy(), run::PictureFailurePolicy::Keep);
  EXPECT_EQ(settings_.Format(), run::PackageFormat::BusinessAssistant);
  EXPECT_EQ(Read("DL_PIC", "download"), "真");
  EXPECT_EQ(Read("DL_PIC", "taobao_only"), "真");
  EXPECT_EQ(Read("DL_PIC", "fall"), "1");
  EXPECT_EQ(Read("SAVE", "type"), "4");
}

}  // namespace
}  // namespace apptest
