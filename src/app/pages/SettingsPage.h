#pragma once
// The 配置 page: the "宝贝采集设置" group over the settings core. The two check boxes act on runs
// at once (the workers read the settings values this page keeps equal to them); the combo box and
// the radio buttons act only through "保存配置". "连接设置…" asks for the connection window.

#include <QWidget>
#include <string>

#include "desktop/Settings.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace app {

class Dialogs;
class RulesGroup;

class SettingsPage : public QWidget, public desktop::SettingsForm {
  Q_OBJECT

 public:
  // `settings` and `dialogs` must outlive the page.
  SettingsPage(std::string optionsPath, desktop::Settings& settings, Dialogs& dialogs,
               QWidget* parent = nullptr);

  // Reads the options file into the page and the settings (start-up).
  void Load();
  // "保存配置".
  void Save();

  // desktop::SettingsForm, GUI thread.
  bool DownloadPicturesChecked() const override;
  void SetDownloadPicturesChecked(bool checked) override;
  bool TaobaoOnlyChecked() const override;
  void SetTaobaoOnlyChecked(bool checked) override;
  void SetTaobaoOnlyEnabled(bool enabled) override;
  std::string FailurePolicyText() const override;
  void SelectFailurePolicyEntry(int entry) override;
  bool BusinessAssistantChecked() const override;
  void SetBusinessAssistantChecked(bool checked) override;
  void ShowMessage(const std::string& text, const std::string& title) override;

  QCheckBox* DownloadPicturesBox() const { return downloadPictures_; }
  QCheckBox* TaobaoOnlyBox() const { return taobaoOnly_; }
  QComboBox* FailurePolicyBox() const { return failurePolicy_; }
  QRadioButton* BusinessAssistantButton() const { return businessAssistant_; }
  QRadioButton* TaobaoAssistantButton() const { return taobaoAssistant_; }
  QPushButton* SaveButton() const { return save_; }
  RulesGroup* Rules() const { return rules_; }
  QPushButton* RulesSaveButton() const { return rulesSave_; }
  QPushButton* ConnectionButton() const { return connection_; }

 signals:
  // "连接设置…" was pressed.
  void connectionSettingsRequested();

 private:
  const std::string optionsPath_;
  desktop::Settings& settings_;
  Dialogs& dialogs_;
  QCheckBox* downloadPictures_;
  QCheckBox* taobaoOnly_;
  QComboBox* failurePolicy_;
  QRadioButton* businessAssistant_;
  QRadioButton* taobaoAssistant_;
  QPushButton* save_;
  QPushButton* rulesSave_ = nullptr;  // the same save on the rules tab
  QPushButton* connection_;
  RulesGroup* rules_;
};

}  // namespace app
