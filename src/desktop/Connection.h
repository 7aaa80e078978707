#pragma once
// Where the credential pool comes from. The user's choice in the connection window is kept in the
// options file as [CONNECTION] source=keys|server|practice (missing: never chosen). An explicit
// choice wins; without one the user's own keys come first, then the key-list server named by
// config_server, and with neither nothing is configured (a first start).

#include <string>
#include <string_view>

#include "desktop/IniFile.h"
#include "desktop/KeyFile.h"
#include "net/Addresses.h"
#include "platform_api/CredentialPool.h"

namespace desktop {

enum class ConnectionChoice {
  kNotChosen,
  kOwnKeys,        // "keys"
  kKeyListServer,  // "server"
  kPractice,       // "practice"
};

// The stored name ("keys", "server", "practice"); empty for kNotChosen.
std::string_view ConnectionChoiceName(ConnectionChoice choice);
// [CONNECTION] source; a missing, empty or unknown value is kNotChosen.
ConnectionChoice ReadConnectionChoice(const IniDocument& options);
ConnectionChoice ReadConnectionChoice(const std::string& optionsPath);

// These write one key of the options file, keeping every other line, and make its folder when it
// is missing; false when the file could not be written. kNotChosen writes an empty value.
bool WriteConnectionChoice(const std::string& optionsPath, ConnectionChoice choice);
// [ADDRESS] config_server (trimmed).
bool WriteConfigServer(const std::string& optionsPath, std::string_view address);

enum class PoolSource {
  kOwnKeys,        // the user's keys, in the key file's order
  kKeyListServer,  // the key list at config_server (loaded as the design's start-up does)
  kPractice,       // the practice market (the caller starts it and loads its key list)
  kNothing,        // nothing configured: the first start
  kKeyFileError,   // the key file cannot be used; `message` says why (the file stays as it is)
};

// Whether the caller can offer practice as a saved choice (the window can; the command line has
// its --practice flag instead and passes kNotAllowed).
enum class PracticeChoice { kNotAllowed, kAllowed };

struct ConnectionPlan {
  PoolSource source = PoolSource::kNothing;
  platform_api::CredentialPool keys;  // kOwnKeys: the pool
  std::string configServer;           // kKeyListServer: the server's base address
  std::string message;                // kKeyFileError: GBK, naming the file
};

// The decision, from the choice, the key file as read and the configured config_server:
//   keys     -> own keys; none -> kNothing; a key file that cannot be used -> kKeyFileError
//   server   -> the key-list server when configServer is set, else kNothing
//   practice -> kPractice where allowed; where not, as if nothing had been chosen
//   not chosen -> own keys when the file holds any (an unusable file -> kKeyFileError), else the
//                 key-list server when configServer is set, else kNothing
ConnectionPlan ResolveConnection(ConnectionChoice choice, const KeyFileResult& keyFile,
                                 const std::string& configServer, PracticeChoice practice);
// The same with the choice from the options file, the key file beside it and
// addresses.configServer.
ConnectionPlan ResolveConnection(const std::string& optionsPath, const net::Addresses& addresses,
                                 PracticeChoice practice);

// One line for the start page (GBK): "密钥：N 个（本机）", "密钥列表服务器", "离线练习",
// "未设置连接" or "密钥文件无法使用".
std::string ConnectionSummary(const ConnectionPlan& plan);

}  // namespace desktop
