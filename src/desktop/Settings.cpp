#include "desktop/Settings.h"

#include <algorithm>
#include <cstdlib>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Text.h"
#include "desktop/IniFile.h"
#include "net/Client.h"

namespace desktop {
namespace {

struct Texts {
  std::string trueText = base::Gbk("真");
  std::string falseText = base::Gbk("假");
  std::string keep = base::Gbk("保持不变");
  std::string remove = base::Gbk("删除图片");
  std::string retry = base::Gbk("重新下载 仍失败删除");
  std::string choosePolicy = base::Gbk("请设置图片下载失败处理方式");
  std::string defaultTitle = base::Gbk("信息：");
  std::string saved = base::Gbk("已经保存！");
  std::string notSaved = base::Gbk("配置保存失败！");
  std::string title = base::Gbk("提示");
};

const Texts& T() {
  static const Texts texts;
  return texts;
}

}  // namespace

std::string ProgramDirectory() {
  const std::string program = base::ProgramPath();
  const std::size_t separator = base::LastSeparator(program);
  if (program.empty() || separator == std::string::npos) return base::CurrentDirectory();
  return program.substr(0, separator == 0 ? 1 : separator);
}

std::string PortableOptionsPath() {
  const char s = base::kPathSeparator;
  return ProgramDirectory() + s + "options" + s + "options.ini";
}

#ifdef _WIN32
std::string UserOptionsPath() {
  // %APPDATA% (the roaming application data of the user), read as wide text.
  const wchar_t* appData = _wgetenv(L"APPDATA");
  std::string folder = appData != nullptr ? base::WideToUtf8(appData) : std::string();
  if (folder.empty()) folder = ProgramDirectory();
  return folder + "\\Quillark\\options.ini";
}
#else
std::string UserOptionsPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (configHome != nullptr && configHome[0] == '/') {
    folder = configHome;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.config";
  }
  return folder + "/quillark/options.ini";
}
#endif

std::string DefaultOptionsPath() {
  const std::string portable = PortableOptionsPath();
  return base::PathExists(portable) ? portable : UserOptionsPath();
}

std::string FailurePolicyEntryText(int entry) {
  switch (entry) {
    case 0:
      return T().keep;
    case 1:
      return T().remove;
    case 2:
      return T().retry;
    default:
      return {};
  }
}

void LoadSettings(const std::string& optionsPath, SettingsForm& form, Settings& settings) {
  const Texts& t = T();
  // One reading of the file serves every key.
  const IniDocument options = IniDocument::Read(optionsPath);
  const bool download = options.Value("DL_PIC", "download") == t.trueText;
  form.SetDownloadPicturesChecked(download);
  settings.downloadPictures = download;

  const bool taobaoOnly = options.Value("DL_PIC", "taobao_only") == t.trueText;
  form.SetTaobaoOnlyChecked(taobaoOnly);
  settings.taobaoOnly = taobaoOnly;
  // Only here: later clicks on the first box do not enable or disable the second.
  form.SetTaobaoOnlyEnabled(download);

  const std::string fall = options.Value("DL_PIC", "fall");
  if (fall.empty() || fall == "3") {
    form.SelectFailurePolicyEntry(2);
    settings.pictureFailurePolicy = 3;
  } else if (fall == "1") {
    form.SelectFailurePolicyEntry(0);
    settings.pictureFailurePolicy = 1;
  } else if (fall == "2") {
    form.SelectFailurePolicyEntry(1);
    settings.pictureFailurePolicy = 2;
  }  // anything else leaves the selection and the policy as they are

  const bool business = options.Value("SAVE", "type") == "4";
  form.SetBusinessAssistantChecked(business);
  settings.packageFormat = business ? 4 : 5;

  settings.addresses = ReadAddresses(options);
  settings.timeoutSeconds = ReadTimeoutSeconds(options);
}

bool SaveSettings(const std::string& optionsPath, SettingsForm& form, Settings& settings) {
  const Texts& t = T();
  const std::size_t separator = base::LastSeparator(optionsPath);
  if (separator != std::string::npos && separator > 0) {
    base::CreateDirectories(optionsPath.substr(0, separator));
  }

  bool written = WriteIniValue(optionsPath, "DL_PIC", "download",
                               form.DownloadPicturesChecked() ? t.trueText : t.falseText);
  written = WriteIniValue(optionsPath, "DL_PIC", "taobao_only",
                          form.TaobaoOnlyChecked() ? t.trueText : t.falseText) &&
            written;

  const std::string policy = form.FailurePolicyText();
  if (policy.empty()) {
    form.ShowMessage(t.choosePolicy, t.defaultTitle);
    return false;
  }
  int policyValue = 0;
  if (policy == t.keep) {
    policyValue = 1;
  } else if (policy == t.remove) {
    policyValue = 2;
  } else if (policy == t.retry) {
    policyValue = 3;
  }
  if (policyValue != 0) {
    written = WriteIniValue(optionsPath, "DL_PIC", "fall", std::to_string(policyValue)) && written;
    settings.pictureFailurePolicy = policyValue;
  }

  const bool business = form.BusinessAssistantChecked();
  written = WriteIniValue(optionsPath, "SAVE", "type", business ? "4" : "5") && written;
  settings.packageFormat = business ? 4 : 5;

  form.ShowMessage(written ? t.saved : t.notSaved, t.title);
  return written;
}

net::Addresses ReadAddresses(const std::string& optionsPath) {
  return ReadAddresses(IniDocument::Read(optionsPath));
}

net::Addresses ReadAddresses(const IniDocument& options) {
  net::Addresses addresses;
  auto read = [&](std::string_view key, std::string& target) {
    std::string value = base::Trim(options.Value("ADDRESS", key));
    if (!value.empty()) target = std::move(value);
  };
  read("config_server", addresses.configServer);
  read("open_api_host", addresses.openApiHost);
  read("market_item_page", addresses.marketItemPage);
  read("help_page", addresses.helpPage);
  read("support_chat", addresses.supportChat);
  read("sample_shop", addresses.sampleShop);

  const std::string hosts = options.Value("ADDRESS", "detail_hosts");
  std::vector<std::string> detailHosts;
  std::size_t start = 0;
  while (start <= hosts.size()) {
    const std::size_t comma = std::min(hosts.find(',', start), hosts.size());
    std::string host = base::Trim(std::string_view(hosts).substr(start, comma - start));
    if (!host.empty()) detailHosts.push_back(std::move(host));
    start = comma + 1;
  }
  if (!detailHosts.empty()) addresses.detailHosts = std::move(detailHosts);
  return addresses;
}

int ReadTimeoutSeconds(const std::string& optionsPath) {
  return ReadTimeoutSeconds(IniDocument::Read(optionsPath));
}

int ReadTimeoutSeconds(const IniDocument& options) {
  const std::string value = base::Trim(options.Value("NET", "timeout_seconds"));
  const int seconds = value.empty() ? 0 : base::IntegerOf(value);
  return seconds > 0 ? seconds : net::kDefaultTimeoutSeconds;
}

}  // namespace desktop
