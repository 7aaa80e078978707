/*
 * The keys subcommands, all working on the key file beside the options file. Each one reads the
 * whole file into a CredentialPool through ReadKeys, changes it in memory and writes it back with
 * WriteKeyFile only after every check has passed, so a failure before that leaves the file as it
 * was. A secret comes from stdin and its bytes are overwritten once it has been checked. test
 * either reads the key file or, in practice mode, loads the practice market's own key list, may
 * narrow that to one key, and checks every key against the gateway.
 */
#include "cli/KeysCommand.h"

#include <cstdio>

#include "base/CodePage.h"
#include "cli/Console.h"
#include "cli/Output.h"
#include "desktop/KeyFile.h"
#include "net/Client.h"
#include "platform_api/CredentialCheck.h"
#include "platform_api/CredentialPool.h"

namespace cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitArguments = 2;

std::string KeyFileOf(const KeysArgs& args) {
  return desktop::KeyFilePath(args.optionsPath);
}

// The key file's keys; false (the message printed) when the file cannot be used.
bool ReadKeys(const std::string& path, platform_api::CredentialPool& keys) {
  desktop::KeyFileResult read = desktop::ReadKeyFile(path);
  if (!read.Usable()) {
    PrintError(read.message);
    return false;
  }
  keys = std::move(read.keys);
  return true;
}

// Overwrites the secret's bytes before the text goes.
void Forget(std::string& secret) {
  // Clearing alone would leave the bytes in the string's buffer; they are zeroed first.
  for (char& c : secret) c = '\0';
  secret.clear();
}

}  // namespace

int AddKeyCommand(const KeysArgs& args) {
  const std::string path = KeyFileOf(args);
  // The key is checked before the secret is asked for.
  platform_api::ApiCredential credential;
  // "-" stands in for the secret, so that a bad key ends with exit code 2 before anything is read
  // from stdin.
  if (std::string problem = desktop::CheckedCredential(args.appKey, "-", credential);
      !problem.empty()) {
    PrintError(problem);
    return kExitArguments;
  }
  platform_api::CredentialPool keys;
  // The key file is read before the prompt, so an unusable file ends the command before the user
  // types a secret.
  if (!ReadKeys(path, keys)) return kExitFailed;

  std::string secret;
  const bool read = ReadSecretLine("App secret: ", secret);
  // The second check, made with the real secret, fills `credential`; an empty stdin gives a
  // message in place of a check.
  std::string problem = read ? desktop::CheckedCredential(args.appKey, secret, credential)
                             : base::Gbk("没有从标准输入读到 App Secret。");
  // The secret is wiped whether the check passed or not.
  Forget(secret);
  if (!problem.empty()) {
    PrintError(problem);
    return kExitArguments;
  }
  // PutKey returns whether a key that was already there got the new secret; the message below
  // depends on it.
  const bool replaced = desktop::PutKey(keys, credential);
  // From here on only appKey is used, so the credential's copy of the secret is cleared before the
  // file is written.
  Forget(credential.appSecret);
  std::string why;
  if (!desktop::WriteKeyFile(path, keys, &why)) {
    PrintError(why);
    return kExitFailed;
  }
  // For example "已添加 KEY（共 3 个密钥）：path" on stderr; stdout stays empty.
  PrintError((replaced ? base::Gbk("已更新 ") : base::Gbk("已添加 ")) + credential.appKey +
             base::Gbk("（共 ") + std::to_string(keys.size()) + base::Gbk(" 个密钥）：") +
             base::Utf8ToGbk(path));
  return kExitDone;
}

int ListKeysCommand(const KeysArgs& args) {
  const std::string path = KeyFileOf(args);
  platform_api::CredentialPool keys;
  if (!ReadKeys(path, keys)) return kExitFailed;
  // An empty key file is not an error for list: the command exits 0 and only stderr says so.
  if (keys.empty()) {
    PrintError(base::Gbk("还没有保存密钥（") + base::Utf8ToGbk(path) + base::Gbk("）。"));
    return kExitDone;
  }
  for (const platform_api::ApiCredential& key : keys) {
    PrintLine(key.appKey + "  " + desktop::MaskedSecret(key.appSecret));
  }
  return kExitDone;
}

int RemoveKeyCommand(const KeysArgs& args) {
  const std::string path = KeyFileOf(args);
  platform_api::CredentialPool keys;
  if (!ReadKeys(path, keys)) return kExitFailed;
  // A key that is not there gives exit 1 before anything is written.
  if (!desktop::RemoveKey(keys, args.appKey)) {
    PrintError(base::Gbk("密钥文件 ") + base::Utf8ToGbk(path) + base::Gbk(" 里没有 App Key ") +
               base::Utf8ToGbk(args.appKey) + base::Gbk("。"));
    return kExitFailed;
  }
  std::string why;
  if (!desktop::WriteKeyFile(path, keys, &why)) {
    PrintError(why);
    return kExitFailed;
  }
  PrintError(base::Gbk("已删除 ") + base::Utf8ToGbk(args.appKey) + base::Gbk("（还有 ") +
             std::to_string(keys.size()) + base::Gbk(" 个密钥）。"));
  return kExitDone;
}

int TestKeysCommand(const KeysArgs& args) {
  const std::string path = KeyFileOf(args);
  net::Client client;
  client.SetTimeoutSeconds(args.timeoutSeconds);
  client.SetCaFile(args.caFile);
  platform_api::CredentialPool keys;
  // Where the keys come from, for the messages (GBK).
  std::string where = base::Gbk("密钥文件 ") + base::Utf8ToGbk(path);
  // In practice mode the key file is never read, and `where` names the market's list in the
  // messages.
  if (args.practice) {
    // The user's keys are never sent to the practice market.
    PrintError(
        base::Gbk("离线练习：检测的是练习市场自己的密钥（它的密钥列表），不是密钥文件里的密钥。"));
    std::string failure;
    keys = platform_api::LoadCredentialPool(client, args.addresses.configServer, {}, &failure);
    if (keys.empty()) {
      PrintError(base::Gbk("练习市场的密钥列表加载失败：") + failure);
      return kExitFailed;
    }
    where = base::Gbk("练习市场的密钥列表");
  } else if (!ReadKeys(path, keys)) {
    return kExitFailed;
  }
  if (!args.appKey.empty()) {
    // The narrowing works on a copy; if no key matches, the command exits 1 with the source named.
    platform_api::CredentialPool one = keys;
    std::erase_if(one, [&](const auto& key) { return key.appKey != args.appKey; });
    if (one.empty()) {
      PrintError(where + base::Gbk(" 里没有 App Key ") + base::Utf8ToGbk(args.appKey) +
                 base::Gbk("。"));
      return kExitFailed;
    }
    keys = std::move(one);
  }
  if (keys.empty()) {
    PrintError(base::Gbk("还没有保存密钥（") + base::Utf8ToGbk(path) +
               base::Gbk("）。请先用 quillark-cli keys add --app-key KEY 添加。"));
    return kExitFailed;
  }
  // An empty --offer-id falls back to the library's default check offer.
  const std::string offerId =
      args.offerId.empty() ? std::string(platform_api::kDefaultCheckOfferId) : args.offerId;
  bool allUsable = true;
  // Every key is checked even after one fails: with three keys of which the second is unusable,
  // all three lines are printed and the exit code is 1.
  for (const platform_api::ApiCredential& key : keys) {
    const platform_api::CredentialCheck check =
        platform_api::CheckCredential(client, args.addresses.openApiHost, key, offerId);
    allUsable = allUsable && check.usable;
    PrintLine(key.appKey + ": " + check.message);
  }
  return allUsable ? kExitDone : kExitFailed;
}

}  // namespace cli
