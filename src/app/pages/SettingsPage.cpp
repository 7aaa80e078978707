#include "app/pages/SettingsPage.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/bridge/Dialogs.h"
#include "app/bridge/GbkText.h"
#include "app/look/Accessible.h"
#include "app/pages/PageParts.h"
#include "app/pages/RulesGroup.h"
#include "base/CodePage.h"

namespace app {
SettingsPage::SettingsPage(std::string optionsPath, desktop::Settings& settings, Dialogs& dialogs,
                           QWidget* parent)
    : QWidget(parent),
      optionsPath_(std::move(optionsPath)),
      settings_(settings),
      dialogs_(dialogs) {
  // A tab control holding the design's group and the price and title rules.
  auto* tabs = new QTabWidget(this);
  tabs->setGeometry(7, 5, 687, 457);
  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("宝贝采集设置"));

  AddLabel(page, QStringLiteral("宝贝图片选项"), 32, 32, 88, 24);
  AddRule(page, 130, 44, 500);
  downloadPictures_ = new QCheckBox(QStringLiteral("下载描述图片"), page);
  downloadPictures_->setGeometry(145, 56, 104, 24);
  downloadPictures_->setObjectName(QStringLiteral("DownloadPicturesBox"));
  taobaoOnly_ = new QCheckBox(QStringLiteral("只下载淘宝空间图片"), page);
  // A little wider (and the radio buttons taller) than first laid out: at that size the captions
  // were cut off, whatever the scale.
  taobaoOnly_->setGeometry(257, 56, 136, 24);
  taobaoOnly_->setObjectName(QStringLiteral("TaobaoOnlyBox"));
  AddLabel(page, QStringLiteral("（只有“下载描述图片”选择时才有效）"), 395, 55, 216, 24);

  AddLabel(page, QStringLiteral("描述图片下载失败处理方式："), 136, 95, 156, 24);
  failurePolicy_ = new QComboBox(page);
  failurePolicy_->setGeometry(292, 96, 184, 20);
  for (int entry = 0; entry < 3; ++entry) {
    failurePolicy_->addItem(FromGbk(desktop::FailurePolicyEntryText(entry)));
  }
  // Nothing selected until the options are read: a "fall" value the load does not know leaves it
  // so, and saving then asks for a choice.
  failurePolicy_->setCurrentIndex(-1);
  Name(failurePolicy_, QStringLiteral("FailurePolicyBox"));
  AddLabel(page, QStringLiteral("（建议选择带删除的选项）"), 480, 94, 172, 24);

  AddLabel(page, QStringLiteral("生成选项"), 32, 115, 88, 24);
  AddRule(page, 130, 127, 500);
  businessAssistant_ =
      new QRadioButton(QStringLiteral("生成阿里巴巴商机助理数据包(暂不可用)"), page);
  businessAssistant_->setGeometry(145, 133, 244, 24);
  businessAssistant_->setObjectName(QStringLiteral("BusinessAssistantButton"));
  taobaoAssistant_ = new QRadioButton(QStringLiteral("生成淘宝助理5.X数据"), page);
  taobaoAssistant_->setGeometry(392, 133, 146, 24);
  taobaoAssistant_->setObjectName(QStringLiteral("TaobaoAssistantButton"));
  auto* group = new QButtonGroup(this);
  group->addButton(businessAssistant_);
  group->addButton(taobaoAssistant_);

  auto* noteBox = new QGroupBox(page);
  noteBox->setGeometry(149, 160, 472, 80);
  auto* note =
      AddLabel(noteBox,
               QStringLiteral(
                   "说明： 1、生成商机助理数据包时,建议不选下载描述图片,因为现在商助理机暂不"
                   "           支持本地图片！\n       2、生成的淘宝助理数据包导入淘宝助理后,"
                   "要补齐属性、销售属性、邮费            设置后才能上传。这是因为复制源——阿里巴巴"
                   "的宝贝数据结构，和淘           宝不同引起。"),
               7, 13, 436, 60);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // As tall as the wrapped text needs (its four lines did not fit the first 60 pixels).
  note->resize(note->width(), std::max(note->height(), note->heightForWidth(note->width())));
  noteBox->resize(noteBox->width(), note->y() + note->height() + 7);

  // The price and title rules on a tab of their own beside the design's options, which fill their
  // page; with its own "保存配置", which saves both tabs.
  auto* rulesPage = new QWidget;
  tabs->addTab(rulesPage, QStringLiteral("价格标题规则"));
  rules_ = new RulesGroup(rulesPage);
  rules_->setGeometry(0, 32, 650, 200);
  rulesSave_ = new QPushButton(QStringLiteral("保存配置"), rulesPage);
  rulesSave_->setGeometry(550, 392, 80, 32);
  rulesSave_->setObjectName(QStringLiteral("RulesSaveButton"));

  save_ = new QPushButton(QStringLiteral("保存配置"), page);
  save_->setGeometry(550, 392, 80, 32);  // inside the tab page, whose foot cut it off at 408
  Name(save_, QStringLiteral("保存配置"));
  // Where the keys come from, in a window of its own.
  connection_ = new QPushButton(QStringLiteral("连接设置…"), page);
  connection_->setGeometry(32, 392, 96, 32);
  Name(connection_, QStringLiteral("连接设置…"));

  // The workers read these two values while a run goes on.
  connect(downloadPictures_, &QCheckBox::toggled, this,
          [this](bool checked) { settings_.downloadPictures = checked; });
  connect(taobaoOnly_, &QCheckBox::toggled, this,
          [this](bool checked) { settings_.taobaoOnly = checked; });
  connect(save_, &QPushButton::clicked, this, &SettingsPage::Save);
  connect(rulesSave_, &QPushButton::clicked, this, &SettingsPage::Save);
  connect(connection_, &QPushButton::clicked, this, &SettingsPage::connectionSettingsRequested);
}

void SettingsPage::Load() {
  desktop::LoadSettings(optionsPath_, *this, settings_);
  rules_->Show(*settings_.Rules());
}

void SettingsPage::Save() {
  // The rules first: numbers that cannot be read stop the save before anything is written.
  QString error;
  const std::optional<run::PackageRules> rules = rules_->Rules(error);
  if (!rules) {
    dialogs_.ShowMessage(error, QStringLiteral("提示"));
    return;
  }
  const bool rulesWritten = desktop::WritePackageRules(optionsPath_, *rules);
  settings_.SetRules(*rules);
  if (desktop::SaveSettings(optionsPath_, *this, settings_) && !rulesWritten) {
    ShowMessage(base::Gbk("配置保存失败！"), base::Gbk("提示"));
  }
}

bool SettingsPage::DownloadPicturesChecked() const {
  return downloadPictures_->isChecked();
}
void SettingsPage::SetDownloadPicturesChecked(bool checked) {
  downloadPictures_->setChecked(checked);
}
bool SettingsPage::TaobaoOnlyChecked() const {
  return taobaoOnly_->isChecked();
}
void SettingsPage::SetTaobaoOnlyChecked(bool checked) {
  taobaoOnly_->setChecked(checked);
}
void SettingsPage::SetTaobaoOnlyEnabled(bool enabled) {
  taobaoOnly_->setEnabled(enabled);
}
std::string SettingsPage::FailurePolicyText() const {
  return ToGbk(failurePolicy_->currentText());
}
void SettingsPage::SelectFailurePolicyEntry(int entry) {
  failurePolicy_->setCurrentIndex(entry);
}
bool SettingsPage::BusinessAssistantChecked() const {
  return businessAssistant_->isChecked();
}
void SettingsPage::SetBusinessAssistantChecked(bool checked) {
  businessAssistant_->setChecked(checked);
  taobaoAssistant_->setChecked(!checked);
}
void SettingsPage::ShowMessage(const std::string& text, const std::string& title) {
  dialogs_.ShowMessage(FromGbk(text), FromGbk(title));
}

}  // namespace app
