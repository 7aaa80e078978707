/*
 * Reads and writes the connection choice kept in the options file, and turns it, together with the
 * key file and the configured config_server, into a plan that names where the credential pool
 * comes from. The path overload of ResolveConnection reads the choice, reads the key file only
 * when the choice can reach it, and hands everything to the pure overload. That overload lets an
 * explicit choice decide first and otherwise falls back to own keys, then the server.
 * ConnectionSummary turns the resulting plan into one line of start-page text.
 */
#include "desktop/Connection.h"

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Text.h"

namespace desktop {
namespace {

constexpr std::string_view kSection = "CONNECTION";
constexpr std::string_view kKey = "source";

// Creates the folder part of the path because WriteIniValue makes the file but not its folder. A
// path with no separator, or with its only separator at position 0, creates nothing.
void MakeFolderOf(const std::string& optionsPath) {
  const std::size_t separator = base::LastSeparator(optionsPath);
  if (separator != std::string::npos && separator > 0) {
    base::CreateDirectories(optionsPath.substr(0, separator));
  }
}

// An unusable file gives kKeyFileError with the file's own message. A usable file with no keys
// leaves kNothing, so the fallback in ResolveConnection goes on to the server.
ConnectionPlan OwnKeysOrNothing(const KeyFileResult& keyFile) {
  ConnectionPlan plan;
  if (!keyFile.Usable()) {
    plan.source = PoolSource::kKeyFileError;
    plan.message = keyFile.message;
  } else if (!keyFile.keys.empty()) {
    plan.source = PoolSource::kOwnKeys;
    plan.keys = keyFile.keys;
  }
  return plan;
}

// An empty address leaves kNothing rather than a server plan with no address.
ConnectionPlan ServerOrNothing(const std::string& configServer) {
  ConnectionPlan plan;
  if (!configServer.empty()) {
    plan.source = PoolSource::kKeyListServer;
    plan.configServer = configServer;
  }
  return plan;
}

}  // namespace

std::string_view ConnectionChoiceName(ConnectionChoice choice) {
  switch (choice) {
    case ConnectionChoice::kOwnKeys:
      return "keys";
    case ConnectionChoice::kKeyListServer:
      return "server";
    case ConnectionChoice::kPractice:
      return "practice";
    case ConnectionChoice::kNotChosen:
      break;
  }
  return {};
}

ConnectionChoice ReadConnectionChoice(const IniDocument& options) {
  // Trimming and lowering make " Server " read as kKeyListServer. The comparison uses the same
  // names the writer stores, so reading and writing cannot drift apart.
  const std::string value = base::ToLowerAscii(base::Trim(options.Value(kSection, kKey)));
  for (const ConnectionChoice choice :
       {ConnectionChoice::kOwnKeys, ConnectionChoice::kKeyListServer,
        ConnectionChoice::kPractice}) {
    if (value == ConnectionChoiceName(choice)) return choice;
  }
  return ConnectionChoice::kNotChosen;
}

ConnectionChoice ReadConnectionChoice(const std::string& optionsPath) {
  return ReadConnectionChoice(IniDocument::Read(optionsPath));
}

bool WriteConnectionChoice(const std::string& optionsPath, ConnectionChoice choice) {
  MakeFolderOf(optionsPath);
  // For kNotChosen the name is empty, so this writes "source=", which ReadConnectionChoice reads
  // back as kNotChosen.
  return WriteIniValue(optionsPath, kSection, kKey, ConnectionChoiceName(choice));
}

bool WriteConfigServer(const std::string& optionsPath, std::string_view address) {
  MakeFolderOf(optionsPath);
  return WriteIniValue(optionsPath, "ADDRESS", "config_server", base::Trim(address));
}

ConnectionPlan ResolveConnection(ConnectionChoice choice, const KeyFileResult& keyFile,
                                 const std::string& configServer, PracticeChoice practice) {
  switch (choice) {
    case ConnectionChoice::kOwnKeys:
      return OwnKeysOrNothing(keyFile);
    case ConnectionChoice::kKeyListServer:
      return ServerOrNothing(configServer);
    case ConnectionChoice::kPractice:
      if (practice == PracticeChoice::kAllowed) {
        ConnectionPlan plan;
        plan.source = PoolSource::kPractice;
        return plan;
      }
      break;  // as if nothing had been chosen
    case ConnectionChoice::kNotChosen:
      break;
  }
  // Own keys come first. A key-file error also stops here, because its source is not kNothing, so
  // a broken file is reported instead of being passed over for the server.
  ConnectionPlan own = OwnKeysOrNothing(keyFile);
  if (own.source != PoolSource::kNothing) return own;
  return ServerOrNothing(configServer);
}

ConnectionPlan ResolveConnection(const std::string& optionsPath, const net::Addresses& addresses,
                                 PracticeChoice practice) {
  const ConnectionChoice choice = ReadConnectionChoice(optionsPath);
  // The key file is read only when the choice may lead to it.
  const bool keysMatter =
      choice == ConnectionChoice::kOwnKeys || choice == ConnectionChoice::kNotChosen ||
      (choice == ConnectionChoice::kPractice && practice == PracticeChoice::kNotAllowed);
  const KeyFileResult keyFile =
      keysMatter ? ReadKeyFile(KeyFilePath(optionsPath)) : KeyFileResult{};
  return ResolveConnection(choice, keyFile, addresses.configServer, practice);
}

std::string ConnectionSummary(const ConnectionPlan& plan) {
  switch (plan.source) {
    case PoolSource::kOwnKeys:
      return base::Gbk("密钥：") + std::to_string(plan.keys.size()) + base::Gbk(" 个（本机）");
    case PoolSource::kKeyListServer:
      return base::Gbk("密钥列表服务器");
    case PoolSource::kPractice:
      return base::Gbk("离线练习");
    case PoolSource::kKeyFileError:
      return base::Gbk("密钥文件无法使用");
    case PoolSource::kNothing:
      break;
  }
  // kNothing, and any value outside the cases above, gives the "not set" line.
  return base::Gbk("未设置连接");
}

}  // namespace desktop
