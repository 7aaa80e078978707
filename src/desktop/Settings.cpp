/*
 * Reads and writes the GBK options file that backs the settings page. LoadSettings reads the file
 * once and fills both the SettingsForm controls and the shared Settings. SaveSettings does the
 * reverse, one key at a time. The Read* helpers parse single sections over built-in defaults, and
 * they also take an already-read IniDocument. True/false values and combo box entries are stored
 * as the GBK texts in Texts, so comparisons only succeed when the file uses those exact texts.
 */
#include "desktop/Settings.h"

#include <algorithm>

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Text.h"
#include "desktop/IniFile.h"
#include "net/Client.h"

namespace desktop {
namespace {

// The GBK forms of every text the file stores or the form shows. Reading and writing compare
// against these same values.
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

// Built on first use as a function-local static, so each conversion to GBK runs once per process.
const Texts& T() {
  static const Texts texts;
  return texts;
}

}  // namespace

std::string ProgramDirectory() {
  const std::string program = base::ProgramPath();
  const std::size_t separator = base::LastSeparator(program);
  if (program.empty() || separator == std::string::npos) return base::CurrentDirectory();
  // A separator at index 0 keeps the root: "/prog" gives "/", while "/opt/q/prog" gives "/opt/q".
  return program.substr(0, separator == 0 ? 1 : separator);
}

std::string PortableOptionsPath() {
  const char s = base::kPathSeparator;
  return ProgramDirectory() + s + "options" + s + "options.ini";
}

std::string DefaultOptionsPath() {
  const std::string portable = PortableOptionsPath();
  // The portable copy wins whenever it exists, even when the user's file also exists.
  return base::PathExists(portable) ? portable : UserOptionsPath();
}

// Entry numbers match the ones LoadSettings selects. Any other number, such as PlainSettingsForm's
// -1, gives an empty text, which SaveSettings treats as nothing selected.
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
  // Only the exact true text counts, so a missing key or any other text reads as false.
  const bool download = options.Value("DL_PIC", "download") == t.trueText;
  form.SetDownloadPicturesChecked(download);
  settings.downloadPictures = download;

  const bool taobaoOnly = options.Value("DL_PIC", "taobao_only") == t.trueText;
  form.SetTaobaoOnlyChecked(taobaoOnly);
  settings.taobaoOnly = taobaoOnly;
  // Only here: later clicks on the first box do not enable or disable the second.
  form.SetTaobaoOnlyEnabled(download);

  const std::string fall = options.Value("DL_PIC", "fall");
  // Stored values are one more than the entry numbers: "1" selects entry 0 with policy 1, and "3"
  // or a missing key selects entry 2 with policy 3.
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

  // Any value but "4", a missing key included, gives package format 5.
  const bool business = options.Value("SAVE", "type") == "4";
  form.SetBusinessAssistantChecked(business);
  settings.packageFormat = business ? 4 : 5;

  settings.addresses = ReadAddresses(options);
  settings.timeoutSeconds = ReadTimeoutSeconds(options);
  settings.caFile = ReadCaFile(options);
  settings.SetRules(ReadPackageRules(options));
}

namespace {

constexpr std::string_view kRules = "PACKAGE_RULES";

// Keys count from 1 while i counts from 0, so i = 0 gives "title_find1".
std::string FindKey(std::size_t i) {
  return "title_find" + std::to_string(i + 1);
}
std::string ReplaceKey(std::size_t i) {
  return "title_replace" + std::to_string(i + 1);
}

}  // namespace

// kNone, and any value outside the enum, are stored as "none".
std::string PriceEndingText(run::PriceEnding ending) {
  switch (ending) {
    case run::PriceEnding::k00:
      return "00";
    case run::PriceEnding::k90:
      return "90";
    case run::PriceEnding::k99:
      return "99";
    case run::PriceEnding::kNone:
      break;
  }
  return "none";
}

// Every other text ("none", empty, "95") reads as kNone, so PriceEndingText output always reads
// back to the same ending.
run::PriceEnding PriceEndingOf(std::string_view text) {
  if (text == "00") return run::PriceEnding::k00;
  if (text == "90") return run::PriceEnding::k90;
  if (text == "99") return run::PriceEnding::k99;
  return run::PriceEnding::kNone;
}

run::PackageRules ReadPackageRules(const IniDocument& options) {
  const Texts& t = T();
  run::PackageRules rules;
  auto value = [&](std::string_view key) { return options.Value(kRules, key); };
  const std::optional<std::int64_t> factor = run::ParseDecimal(value("price_factor"), 4);
  const std::optional<std::int64_t> addition = run::ParseDecimal(value("price_add"), 2, true);
  rules.price.enabled = value("price_on") == t.trueText;
  // A missing factor keeps the default. A factor that is present but unparsable, zero or negative
  // turns the whole price rule off.
  if (!value("price_factor").empty()) {
    if (factor && *factor > 0) {
      rules.price.factorE4 = *factor;
    } else {
      rules.price.enabled = false;
    }
  }
  // Same rule for the addition, which may be negative or zero. Only a present but unparsable value
  // turns pricing off.
  if (!value("price_add").empty()) {
    if (addition) {
      rules.price.additionCents = *addition;
    } else {
      rules.price.enabled = false;
    }
  }
  rules.price.ending = PriceEndingOf(value("price_ending"));
  rules.title.enabled = value("title_on") == t.trueText;
  for (std::size_t i = 0; i < run::kTitleReplacements; ++i) {
    rules.title.replacements[i] = {value(FindKey(i)), value(ReplaceKey(i))};
  }
  rules.title.prefix = value("title_prefix");
  rules.title.suffix = value("title_suffix");
  return rules;
}

bool WritePackageRules(const std::string& optionsPath, const run::PackageRules& rules) {
  const Texts& t = T();
  const IniDocument options = IniDocument::Read(optionsPath);
  // A file that never had rules stays byte for byte as it was while the rules are the defaults.
  if (rules == run::PackageRules() && options.Value(kRules, "price_on").empty() &&
      options.Value(kRules, "title_on").empty()) {
    return true;
  }
  // Texts are written in quotes, so that spaces at their ends are kept.
  auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  bool written = true;
  auto write = [&](std::string_view key, const std::string& value) {
    // The write runs before the "&&", so every key is still attempted after a failure, and the
    // result is false if any write failed.
    written = WriteIniValue(optionsPath, kRules, key, value) && written;
  };
  write("price_on", rules.price.enabled ? t.trueText : t.falseText);
  // Numbers and the ending are written unquoted. Only free texts get quotes.
  write("price_factor", run::DecimalText(rules.price.factorE4, 4));
  write("price_add", run::DecimalText(rules.price.additionCents, 2));
  write("price_ending", PriceEndingText(rules.price.ending));
  write("title_on", rules.title.enabled ? t.trueText : t.falseText);
  for (std::size_t i = 0; i < run::kTitleReplacements; ++i) {
    write(FindKey(i), quoted(rules.title.replacements[i].first));
    write(ReplaceKey(i), quoted(rules.title.replacements[i].second));
  }
  write("title_prefix", quoted(rules.title.prefix));
  write("title_suffix", quoted(rules.title.suffix));
  return written;
}

bool SaveSettings(const std::string& optionsPath, SettingsForm& form, Settings& settings) {
  const Texts& t = T();
  const std::size_t separator = base::LastSeparator(optionsPath);
  // A separator at index 0 would name the root, which is not created.
  if (separator != std::string::npos && separator > 0) {
    base::CreateDirectories(optionsPath.substr(0, separator));
  }

  // The two check boxes are written before the combo box is checked, so they are saved even when
  // the function returns early at the policy check.
  bool written = WriteIniValue(optionsPath, "DL_PIC", "download",
                               form.DownloadPicturesChecked() ? t.trueText : t.falseText);
  written = WriteIniValue(optionsPath, "DL_PIC", "taobao_only",
                          form.TaobaoOnlyChecked() ? t.trueText : t.falseText) &&
            written;

  const std::string policy = form.FailurePolicyText();
  // Returns false without the saved/not-saved message and without touching the policy or the
  // package type.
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
  // A combo text matching none of the three entries leaves the stored key and
  // settings.pictureFailurePolicy unchanged, but the save carries on.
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
  // Values are trimmed, and an empty or missing key keeps the default already in addresses.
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
  // The loop runs while start is at most the length, so a trailing empty piece is visited too. "a,
  // ,b," yields "a" and "b". An empty string visits one empty piece and yields nothing.
  while (start <= hosts.size()) {
    // find gives npos past the last comma, and min turns it into the end of the text.
    const std::size_t comma = std::min(hosts.find(',', start), hosts.size());
    std::string host = base::Trim(std::string_view(hosts).substr(start, comma - start));
    if (!host.empty()) detailHosts.push_back(std::move(host));
    start = comma + 1;
  }
  // With no non-empty host the default list stays whole.
  if (!detailHosts.empty()) addresses.detailHosts = std::move(detailHosts);
  return addresses;
}

int ReadTimeoutSeconds(const std::string& optionsPath) {
  return ReadTimeoutSeconds(IniDocument::Read(optionsPath));
}

int ReadTimeoutSeconds(const IniDocument& options) {
  const std::string value = base::Trim(options.Value("NET", "timeout_seconds"));
  // An empty value becomes 0. Any zero or negative result falls back to the default.
  const int seconds = value.empty() ? 0 : base::IntegerOf(value);
  return seconds > 0 ? seconds : net::kDefaultTimeoutSeconds;
}

std::string ReadCaFile(const IniDocument& options) {
  // Trimmed while still GBK, then converted, so the settings hold UTF-8.
  return base::GbkToUtf8(base::Trim(options.Value("NET", "ca_file")));
}

}  // namespace desktop
