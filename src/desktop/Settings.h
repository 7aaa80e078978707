#pragma once
// The options file (GBK INI; which file, see DefaultOptionsPath) and the settings it holds: the
// four choices of the "宝贝采集设置" page (description pictures, Taobao picture space only, what to
// do with a picture that downloads empty, which package to write), the built-in addresses of the
// [ADDRESS] section and the request time-out of [NET]. A front end binds its controls through
// SettingsForm; the run reads the values through run::RunSettings.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/IniFile.h"
#include "net/Addresses.h"
#include "net/Client.h"
#include "run/RunSettings.h"

namespace desktop {

// The directory that holds the running program (UTF-8, no trailing separator).
std::string ProgramDirectory();
// ProgramDirectory() + "/options/options.ini" ("\options\options.ini" on Windows): a portable
// copy beside the program.
std::string PortableOptionsPath();
// The user's own options file. On Linux $XDG_CONFIG_HOME/quillark/options.ini, or
// $HOME/.config/quillark/options.ini when that variable is unset or not an absolute path; on
// Windows %APPDATA%\Quillark\options.ini. Its folder is made when the settings are first saved.
std::string UserOptionsPath();
// The options file read when none is named: the portable copy when it exists (a program run from
// its build or unpacked folder), else the user's own (an installed program, whose folder is not
// writable).
std::string DefaultOptionsPath();

// The controls of the settings page, as LoadSettings and SaveSettings see them. Texts are GBK.
class SettingsForm {
 public:
  virtual ~SettingsForm() = default;
  // "下载描述图片"
  virtual bool DownloadPicturesChecked() const = 0;
  virtual void SetDownloadPicturesChecked(bool checked) = 0;
  // "只下载淘宝空间图片"
  virtual bool TaobaoOnlyChecked() const = 0;
  virtual void SetTaobaoOnlyChecked(bool checked) = 0;
  virtual void SetTaobaoOnlyEnabled(bool enabled) = 0;
  // The failure-policy combo box: its current text (empty when nothing is selected) and selecting
  // entry 0 "保持不变", 1 "删除图片" or 2 "重新下载 仍失败删除".
  virtual std::string FailurePolicyText() const = 0;
  virtual void SelectFailurePolicyEntry(int entry) = 0;
  // The two radio buttons: true checks "生成阿里巴巴商机助理数据包(暂不可用)" and unchecks
  // "生成淘宝助理5.X数据", false the other way round.
  virtual bool BusinessAssistantChecked() const = 0;
  virtual void SetBusinessAssistantChecked(bool checked) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
};

// The combo box entries, GBK, in order.
std::string FailurePolicyEntryText(int entry);

// The process-wide values. The two check boxes act on a run at once: the front end keeps
// downloadPictures and taobaoOnly equal to its check boxes (LoadSettings sets them as well).
// packageFormat and pictureFailurePolicy change only through LoadSettings and SaveSettings.
class Settings : public run::RunSettings {
 public:
  std::atomic<int> packageFormat{0};         // 4 or 5 once loaded
  std::atomic<int> pictureFailurePolicy{0};  // 1, 2 or 3; 0 acts like 1
  std::atomic<bool> downloadPictures{false};
  std::atomic<bool> taobaoOnly{false};
  net::Addresses addresses;
  int timeoutSeconds = net::kDefaultTimeoutSeconds;
  std::string caFile;  // [NET] ca_file (UTF-8); empty: none

  bool DownloadDescriptionPictures() const override { return downloadPictures; }
  bool TaobaoOnly() const override { return taobaoOnly; }
  run::PictureFailurePolicy FailurePolicy() const override {
    return run::PictureFailurePolicyOf(pictureFailurePolicy);
  }
  // Anything but 4 writes the Taobao Assistant package.
  run::PackageFormat Format() const override { return run::PackageFormatOf(packageFormat); }

  // The price and title rules ([PACKAGE_RULES]); a run takes them when it starts.
  std::shared_ptr<const run::PackageRules> Rules() const override {
    std::lock_guard lock(rulesMutex_);
    return rules_;
  }
  void SetRules(const run::PackageRules& rules) {
    auto copy = std::make_shared<const run::PackageRules>(rules);
    std::lock_guard lock(rulesMutex_);
    rules_ = std::move(copy);
  }

 private:
  mutable std::mutex rulesMutex_;
  std::shared_ptr<const run::PackageRules> rules_ = std::make_shared<const run::PackageRules>();
};

// Reads the options file (once) into the form and the settings. The program hands timeoutSeconds
// and caFile to its network client.
void LoadSettings(const std::string& optionsPath, SettingsForm& form, Settings& settings);

// "保存配置": writes the form's choices, creating the options folder when it is missing, and shows
// "已经保存！", or "配置保存失败！" when the file could not be written. With nothing selected in
// the combo box only the two check boxes are written and "请设置图片下载失败处理方式" is shown.
// True when everything was written.
bool SaveSettings(const std::string& optionsPath, SettingsForm& form, Settings& settings);

// The [PACKAGE_RULES] section: price_on, price_factor, price_add, price_ending (none, 00, 90 or
// 99), title_on, title_find1..10, title_replace1..10, title_prefix, title_suffix. Missing keys are
// the defaults (both rules off); a price rule whose factor or addition is not a number is off.
run::PackageRules ReadPackageRules(const IniDocument& options);
// Writes the rules into the section. A file without the section keeps its bytes while the rules
// are the defaults. False when the file could not be written.
bool WritePackageRules(const std::string& optionsPath, const run::PackageRules& rules);
// The ending as stored and back.
std::string PriceEndingText(run::PriceEnding ending);
run::PriceEnding PriceEndingOf(std::string_view text);

// The [ADDRESS] section over the built-in defaults (an empty or missing key keeps its default):
// config_server, open_api_host, detail_hosts (comma-separated), market_item_page, help_page,
// support_chat, sample_shop.
net::Addresses ReadAddresses(const std::string& optionsPath);
net::Addresses ReadAddresses(const IniDocument& options);
// [NET] timeout_seconds; net::kDefaultTimeoutSeconds (90) when missing, empty or not a positive
// number.
int ReadTimeoutSeconds(const std::string& optionsPath);
int ReadTimeoutSeconds(const IniDocument& options);
// [NET] ca_file: a PEM file of certificate authorities that https trusts (net::Client::SetCaFile)
// (a company proxy's, a test's), as UTF-8; empty when the key is missing.
std::string ReadCaFile(const IniDocument& options);

// A form made of plain values, for front ends without controls (the command line) and tests.
class PlainSettingsForm : public SettingsForm {
 public:
  bool downloadPictures = false;
  bool taobaoOnly = false;
  bool taobaoOnlyEnabled = true;
  int failureEntry = -1;  // -1: nothing selected
  bool businessAssistant = false;
  std::string lastMessage;
  std::string lastTitle;

  bool DownloadPicturesChecked() const override { return downloadPictures; }
  void SetDownloadPicturesChecked(bool checked) override { downloadPictures = checked; }
  bool TaobaoOnlyChecked() const override { return taobaoOnly; }
  void SetTaobaoOnlyChecked(bool checked) override { taobaoOnly = checked; }
  void SetTaobaoOnlyEnabled(bool enabled) override { taobaoOnlyEnabled = enabled; }
  std::string FailurePolicyText() const override { return FailurePolicyEntryText(failureEntry); }
  void SelectFailurePolicyEntry(int entry) override { failureEntry = entry; }
  bool BusinessAssistantChecked() const override { return businessAssistant; }
  void SetBusinessAssistantChecked(bool checked) override { businessAssistant = checked; }
  void ShowMessage(const std::string& text, const std::string& title) override {
    lastMessage = text;
    lastTitle = title;
  }
};

}  // namespace desktop
