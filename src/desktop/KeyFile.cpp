/*
 * Reads and writes the key file that sits beside the options file, and checks single credentials.
 * ReadKeyFile takes bytes from keyfile::ReadProtectedFile and reads them as an INI document. It
 * reads count, then each numbered key and stored secret, turns the secret back with
 * keyfile::SecretOfStored and passes the pair through CheckedCredential; the first problem ends
 * the read with a GBK message naming the file. WriteKeyFile runs the same path backwards through
 * StoredSecret and WriteProtectedFile. PutKey and RemoveKey edit a pool in memory, and the keyfile
 * namespace builds the refusal texts used by the protected-file layer.
 */
#include "desktop/KeyFile.h"

#include <algorithm>
#include <cstring>

#include "base/CodePage.h"
#include "base/Files.h"
#include "desktop/IniFile.h"
#include "desktop/KeyFileSystem.h"

// The file (GBK INI, "\r\n" line ends):
//   [KEYS]
//   count=N
//   app_key1="..."     app_secret1="<stored form>"   ... up to N, in pool order
// Values are quoted so that they come back as written.

namespace desktop {
namespace {

constexpr std::string_view kSection = "KEYS";
// More than any user keeps; a larger count is no key file of ours.
constexpr int kMostKeys = 1000;

// Numbers start at 1, matching the read loop over 1..count and the write of i + 1.
std::string KeyName(std::size_t number) {
  return "app_key" + std::to_string(number);
}
std::string SecretName(std::size_t number) {
  return "app_secret" + std::to_string(number);
}

std::string_view TrimmedAscii(std::string_view text) {
  // Carriage returns and line feeds are stripped along with spaces and tabs, so a pasted value
  // ending in a line end is still accepted.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool PrintableAscii(std::string_view text) {
  // Spaces, control bytes, DEL and every byte at or above 0x80 fail this check, whether char is
  // signed or not, so no GBK text passes.
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string Named(const std::string& path) {
  return base::Utf8ToGbk(path);
}

KeyFileResult Malformed(const std::string& path, const std::string& detail) {
  KeyFileResult result;
  result.status = KeyFileStatus::kMalformed;
  result.message = base::Gbk("密钥文件 ") + Named(path) + base::Gbk(" 格式不正确（") + detail +
                   base::Gbk("）。文件保持原样；请修正它，或删除它后重新添加密钥。");
  return result;
}

std::string Ordinal(std::size_t number) {
  return base::Gbk("第 ") + std::to_string(number) + base::Gbk(" 个密钥");
}

// A non-negative decimal number of at most four digits; -1 otherwise.
int CountOf(std::string_view text) {
  if (text.empty() || text.size() > 4) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

namespace keyfile {

RawKeyFile Refused(KeyFileStatus status, const std::string& path, std::string_view why) {
  RawKeyFile raw;
  raw.status = status;
  // `why` is UTF-8 source text, converted here so the whole message is GBK.
  raw.message = base::Gbk("密钥文件 ") + Named(path) + base::Gbk(why);
  return raw;
}

RawKeyFile RefusedLink(const std::string& path) {
  return Refused(KeyFileStatus::kInsecure, path,
                 " 是符号链接，为保护密钥已拒绝使用：不通过链接读取或写入密钥。文件保持原样；"
                 "请删除这个链接后重新添加密钥。");
}

RawKeyFile RefusedNotAPlainFile(const std::string& path) {
  return Refused(KeyFileStatus::kUnreadable, path,
                 " 不是普通文件（而是 FIFO、设备或套接字），已拒绝读取。文件保持原样。");
}

RawKeyFile RefusedTooLarge(const std::string& path) {
  return Refused(KeyFileStatus::kUnreadable, path,
                 " 大于 1 MB，不是 Quillark 的密钥文件，已拒绝读取。文件保持原样。");
}

RawKeyFile Unreadable(const std::string& path, int error) {
  RawKeyFile raw;
  raw.status = KeyFileStatus::kUnreadable;
  raw.message = base::Gbk("无法读取密钥文件 ") + Named(path) + base::Gbk("：") +
                base::Utf8ToGbk(std::strerror(error)) + base::Gbk("。文件保持原样。");
  return raw;
}

std::string LinkNotWritten(const std::string& path) {
  return base::Gbk("密钥文件 ") + Named(path) +
         base::Gbk(
             " 是符号链接，为保护密钥没有通过它写入；链接和它指向的文件都保持原样。"
             "请删除这个链接后再试。");
}

std::string NotWritten(const std::string& path, int error) {
  return base::Gbk("无法写入密钥文件 ") + Named(path) + base::Gbk("：") +
         base::Utf8ToGbk(std::strerror(error)) + base::Gbk("。");
}

}  // namespace keyfile

std::string KeyFilePath(const std::string& optionsPath) {
  // Keeps everything up to and including the last separator, so the key file lands in the options
  // file's folder. With no separator it is a bare relative name.
  const std::size_t separator = base::LastSeparator(optionsPath);
  if (separator == std::string::npos) return "keys.ini";
  return optionsPath.substr(0, separator + 1) + "keys.ini";
}

KeyFileResult ReadKeyFile(const std::string& path) {
  keyfile::RawKeyFile raw = keyfile::ReadProtectedFile(path);
  KeyFileResult result;
  result.status = raw.status;
  // A refused or unreadable file returns its status and message with no keys.
  if (raw.status != KeyFileStatus::kOk) {
    result.message = std::move(raw.message);
    return result;
  }
  const IniDocument document(std::move(raw.bytes));
  // A missing count reads as empty, which gives -1 and so a malformed file. count=0 gives a usable
  // empty pool, which ResolveConnection treats as having no keys.
  const int count = CountOf(document.Value(kSection, "count"));
  if (count < 0 || count > kMostKeys) {
    return Malformed(path, base::Gbk("[KEYS] 中没有可用的 count"));
  }
  for (std::size_t number = 1; number <= static_cast<std::size_t>(count); ++number) {
    const std::string appKey = document.Value(kSection, KeyName(number));
    const std::string stored = document.Value(kSection, SecretName(number));
    // Entries numbered above count are never read. A missing or empty key or secret within
    // 1..count ends the read.
    if (appKey.empty() || stored.empty()) {
      return Malformed(path, Ordinal(number) + base::Gbk("不完整"));
    }
    std::string secret;
    switch (keyfile::SecretOfStored(stored, secret)) {
      case keyfile::SecretStatus::kOk:
        break;
      case keyfile::SecretStatus::kUndecryptable: {
        KeyFileResult refused;
        refused.status = KeyFileStatus::kUndecryptable;
        refused.message = base::Gbk("密钥文件 ") + Named(path) + base::Gbk(" 中的") +
                          Ordinal(number) +
                          base::Gbk(
                              "无法在这里解密：它是另一个用户、另一台电脑或另一个系统保存的。"
                              "文件保持原样；请删除它后重新添加密钥。");
        return refused;
      }
      case keyfile::SecretStatus::kMalformed:
        return Malformed(path, Ordinal(number) + base::Gbk("的保存形式无法识别"));
    }
    platform_api::ApiCredential credential;
    // Value has already trimmed outside the quotes, so a mismatch comes from spaces inside them.
    // For example, app_key1=" abc " unquotes to " abc " and checks as "abc", which differs, so the
    // file counts as malformed.
    if (!CheckedCredential(appKey, secret, credential).empty() || credential.appKey != appKey) {
      return Malformed(path, Ordinal(number) + base::Gbk("含有不能使用的字符"));
    }
    result.keys.push_back(std::move(credential));
  }
  return result;
}

bool WriteKeyFile(const std::string& path, const platform_api::CredentialPool& keys,
                  std::string* message) {
  // The leading lines start with ';', so EntryOf skips them when the file is read back.
  std::string text = base::Gbk(
      "; Quillark 的开放平台密钥，由 quillark-cli keys 或“连接设置”窗口维护。\r\n"
      "; 密钥只为本机的当前用户保存，不要把这个文件交给别人。\r\n");
  text += "[KEYS]\r\ncount=" + std::to_string(keys.size()) + "\r\n";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string stored = keyfile::StoredSecret(keys[i].appSecret);
    // An empty stored form means the secret could not be protected. The method returns before
    // writing, so any existing file stays as it was.
    if (stored.empty()) {
      if (message) {
        *message = base::Gbk("无法加密密钥，密钥文件 ") + Named(path) + base::Gbk(" 没有写入。");
      }
      return false;
    }
    // Quoting makes Unquote return each value as written.
    text += KeyName(i + 1) + "=\"" + keys[i].appKey + "\"\r\n";
    text += SecretName(i + 1) + "=\"" + stored + "\"\r\n";
  }
  std::string why;
  const bool written = keyfile::WriteProtectedFile(path, text, why);
  // On success any earlier message is cleared.
  if (message) *message = written ? std::string() : why;
  return written;
}

std::string CheckedCredential(std::string_view appKey, std::string_view appSecret,
                              platform_api::ApiCredential& credential) {
  // Trimming comes before the checks so pasted whitespace is accepted. On any error `credential`
  // is left untouched.
  appKey = TrimmedAscii(appKey);
  appSecret = TrimmedAscii(appSecret);
  if (appKey.empty()) return base::Gbk("App Key 不能为空。");
  if (appSecret.empty()) return base::Gbk("App Secret 不能为空。");
  if (!PrintableAscii(appKey)) {
    return base::Gbk("App Key 只能由字母、数字和英文符号组成（不能有空格或中文）。");
  }
  if (!PrintableAscii(appSecret)) {
    return base::Gbk("App Secret 只能由字母、数字和英文符号组成（不能有空格或中文）。");
  }
  credential.appKey = std::string(appKey);
  credential.appSecret = std::string(appSecret);
  return {};
}

// Matching is on the exact appKey. It returns true when an existing entry's secret is replaced in
// place, keeping its position in the pool, and false when the credential is appended.
bool PutKey(platform_api::CredentialPool& keys, const platform_api::ApiCredential& credential) {
  for (platform_api::ApiCredential& entry : keys) {
    if (entry.appKey == credential.appKey) {
      entry.appSecret = credential.appSecret;
      return true;
    }
  }
  keys.push_back(credential);
  return false;
}

bool RemoveKey(platform_api::CredentialPool& keys, std::string_view appKey) {
  appKey = TrimmedAscii(appKey);
  // Only the first entry with that key is removed.
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const auto& entry) { return entry.appKey == appKey; });
  if (found == keys.end()) return false;
  keys.erase(found);
  return true;
}

// The same fixed mask comes back for any secret, so its length is not shown.
std::string MaskedSecret(std::string_view) {
  return "********";
}

}  // namespace desktop
