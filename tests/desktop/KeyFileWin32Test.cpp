// The key file on Windows: each secret encrypted for the current user with the data-protection
// API (a round trip under Wine), and a secret that cannot be decrypted here refused with the file
// kept as it was.

#include <gtest/gtest.h>

#include <string>

#include "base/CodePage.h"
#include "desktop/KeyFile.h"
#include "support/TempDir.h"

namespace desktop {
namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

const platform_api::CredentialPool kKeys = {{"5108261", "Xq3LmZ8tRb"}, {"7340915", "p7WkN2vYc4"}};

// The stored text of the first secret (after "app_secret1=\"").
std::string FirstStoredSecret(const std::string& bytes) {
  const std::string marker = "app_secret1=\"";
  const std::size_t at = bytes.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  return bytes.substr(start, bytes.find('"', start) - start);
}

TEST(KeyFileWin32Test, SecretsAreStoredEncryptedAndComeBack) {
  TempDir dir;
  const std::string path = dir.File("Quillark/keys.ini");
  ASSERT_TRUE(WriteKeyFile(path, kKeys));
  const std::string bytes = ReadBytes(path);
  for (const auto& key : kKeys) {
    EXPECT_NE(bytes.find(key.appKey), std::string::npos);
    EXPECT_EQ(bytes.find(key.appSecret), std::string::npos) << bytes;
  }
  const std::string stored = FirstStoredSecret(bytes);
  EXPECT_EQ(stored.rfind("dpapi:", 0), 0u) << stored;
  EXPECT_GT(stored.size(), 40u);

  const KeyFileResult read = ReadKeyFile(path);
  ASSERT_EQ(read.status, KeyFileStatus::kOk) << base::GbkToUtf8(read.message);
  ASSERT_EQ(read.keys.size(), 2u);
  EXPECT_EQ(read.keys[0].appSecret, "Xq3LmZ8tRb");
  EXPECT_EQ(read.keys[1].appSecret, "p7WkN2vYc4");

  // Encrypting again gives other bytes (the system salts each encryption), the same secret back.
  ASSERT_TRUE(WriteKeyFile(path, kKeys));
  EXPECT_NE(FirstStoredSecret(ReadBytes(path)), stored);
  EXPECT_EQ(ReadKeyFile(path).keys[0].appSecret, "Xq3LmZ8tRb");
}

TEST(KeyFileWin32Test, ASecretThatCannotBeDecryptedIsRefusedAndTheFileKept) {
  TempDir dir;
  const std::string path = dir.File("keys.ini");
  struct Case {
    const char* name;
    KeyFileStatus status;
  };
  const Case cases[] = {
      {"encrypted bytes changed", KeyFileStatus::kUndecryptable},
      {"written on Linux", KeyFileStatus::kUndecryptable},
      {"not base64", KeyFileStatus::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteKeyFile(path, kKeys));
    std::string bytes = ReadBytes(path);
    const std::string stored = FirstStoredSecret(bytes);
    std::string changed;
    if (c.name[0] == 'e') {
      // A character near the end, in the blob's signature over the secret: the check fails. (Wine
      // does not check every header field, so the change is kept to what both systems check.)
      changed = stored;
      const std::size_t at = changed.size() - 6;
      changed[at] = changed[at] == 'A' ? 'B' : 'A';
    } else if (c.name[0] == 'w') {
      changed = "plain:Xq3LmZ8tRb";
    } else {
      changed = "dpapi:***";
    }
    bytes.replace(bytes.find(stored), stored.size(), changed);
    WriteBytes(path, bytes);
    const KeyFileResult read = ReadKeyFile(path);
    EXPECT_EQ(read.status, c.status);
    EXPECT_TRUE(read.keys.empty());
    EXPECT_NE(base::GbkToUtf8(read.message).find(path), std::string::npos)
        << base::GbkToUtf8(read.message);
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

}  // namespace
}  // namespace desktop
