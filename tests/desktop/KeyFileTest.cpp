// The key file on every system: where it lies, what comes back of what was written, which files
// are refused (and kept as they are), and how keys are typed, replaced, removed and shown.

#include "desktop/KeyFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/Files.h"
#include "support/TempDir.h"

namespace desktop {
namespace {

using base::Gbk;
using platform_api::ApiCredential;
using platform_api::CredentialPool;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Each test gets its own temporary folder, and the key file lies two folders below it, so no test
// starts with the file or its folders in place and any read before a write returns kMissing.
class KeyFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("config/quillark/keys.ini"); }
  // A key file of this system written by WriteKeyFile, with its bytes changed by `edit`.
  void WriteEdited(const CredentialPool& keys, const std::function<void(std::string&)>& edit) {
    // An ASSERT inside a void helper returns only from the helper, so a failed write stops the
    // edit here but the calling test carries on and fails on its own checks.
    ASSERT_TRUE(WriteKeyFile(Path(), keys));
    std::string bytes = ReadBytes(Path());
    // The edit works on the raw bytes WriteKeyFile produced, so each case can spoil exactly one
    // line and leave the rest of the file as the writer made it.
    edit(bytes);
    WriteBytes(Path(), bytes);
  }

  TempDir dir_;
};

TEST_F(KeyFileTest, LiesBesideTheOptionsFile) {
  // The folder is built with the platform's own separator, so the same expectation holds on every
  // system.
  const char s = base::kPathSeparator;
  const std::string folder = std::string("home") + s + "u" + s + "quillark" + s;
  EXPECT_EQ(KeyFilePath(folder + "options.ini"), folder + "keys.ini");
  // A bare file name with no folder gives a bare key file name, so nothing is put in front of it.
  EXPECT_EQ(KeyFilePath("options.ini"), "keys.ini");
}

TEST_F(KeyFileTest, AMissingFileMeansNoKeys) {
  const KeyFileResult read = ReadKeyFile(Path());
  EXPECT_EQ(read.status, KeyFileStatus::kMissing);
  // A missing file is not an error: it is usable, holds no keys and carries no message.
  EXPECT_TRUE(read.Usable());
  EXPECT_TRUE(read.keys.empty());
  EXPECT_TRUE(read.message.empty());
}

TEST_F(KeyFileTest, KeysComeBackInPoolOrderAsWritten) {
  // Quotes, "=", ";" and "[" at either end survive the INI format.
  const CredentialPool keys = {{"5108261", "Xq3LmZ8tRb"},
                               {"7340915", "\"p7Wk=N2\""},
                               {"[2296483]", ";Hd9sF0aJe6'"},
                               {"'q'", "a"}};
  // The message is filled in beforehand, so a successful write must clear it rather than leave it
  // untouched.
  std::string why = "before";
  ASSERT_TRUE(WriteKeyFile(Path(), keys, &why));  // makes the folders
  EXPECT_EQ(why, "");
  const KeyFileResult read = ReadKeyFile(Path());
  // Messages are GBK, so they are converted before gtest prints them.
  ASSERT_EQ(read.status, KeyFileStatus::kOk) << base::GbkToUtf8(read.message);
  ASSERT_EQ(read.keys.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(read.keys[i].appKey, keys[i].appKey) << i;
    EXPECT_EQ(read.keys[i].appSecret, keys[i].appSecret) << i;
  }

  // Writing fewer keys replaces the file whole; no keys is a file without keys.
  ASSERT_TRUE(WriteKeyFile(Path(), {keys[2]}));
  ASSERT_EQ(ReadKeyFile(Path()).keys.size(), 1u);
  EXPECT_EQ(ReadKeyFile(Path()).keys[0].appKey, "[2296483]");
  // An empty pool still writes a file, which then reads as kOk with no keys rather than as
  // kMissing.
  ASSERT_TRUE(WriteKeyFile(Path(), {}));
  EXPECT_EQ(ReadKeyFile(Path()).status, KeyFileStatus::kOk);
  EXPECT_TRUE(ReadKeyFile(Path()).keys.empty());
  // No temporary file is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(dir_.File("config/quillark"))) {
    ++files;
  }
  // Three writes have run by now; any other file left in the folder by them would push the count
  // above one.
  EXPECT_EQ(files, 1u);
}

TEST_F(KeyFileTest, AFileNotInTheFormatIsRefusedWithItsNameAndKept) {
  const CredentialPool keys = {{"5108261", "Xq3LmZ8tRb"}, {"7340915", "p7WkN2vYc4"}};
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
  };
  // Each edit replaces only the first match. The ASSERT fails the case when the written file no
  // longer contains the expected text, so a change in the writer's format cannot pass silently as
  // an unedited file.
  auto replace = [](std::string from, std::string to) {
    return [from, to](std::string& bytes) {
      const std::size_t at = bytes.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      bytes.replace(at, from.size(), to);
    };
  };
  auto secretLine = [](std::string& bytes) {
    const std::size_t at = bytes.find("app_secret2=");
    ASSERT_NE(at, std::string::npos);
    // The whole app_secret2 line is replaced up to its '\n'. The '\r' is added back so the line
    // still ends in "\r\n", and only the secret's form changes.
    bytes.replace(at, bytes.find('\n', at) - at, "app_secret2=\"rot13:cjJxA2iLp4\"\r");
  };
  const std::vector<Case> cases = {
      {"no count", replace("count=2", "number=2")},
      {"count not a number", replace("count=2", "count=two")},
      {"count too high", replace("count=2", "count=3")},
      {"a key without its secret", replace("app_secret2=", "app_password2=")},
      {"an empty key", replace("app_key1=\"5108261\"", "app_key1=")},
      {"a key with a space", replace("app_key1=\"5108261\"", "app_key1=\"51 08261\"")},
      {"a secret of an unknown form", secretLine},
      {"no section", replace("[KEYS]", "[KEY]")},
      {"nothing at all", [](std::string& bytes) { bytes.clear(); }},
  };
  // Every case writes a fresh file before editing it, so the edits never build on one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteEdited(keys, c.edit);
    // The bytes are taken before the read, so the last check shows that refusing a file never
    // rewrites or repairs it.
    const std::string before = ReadBytes(Path());
    const KeyFileResult read = ReadKeyFile(Path());
    EXPECT_EQ(read.status, KeyFileStatus::kMalformed);
    EXPECT_FALSE(read.Usable());
    EXPECT_TRUE(read.keys.empty());
    const std::string message = base::GbkToUtf8(read.message);
    // The message must name the file and state the format error. It must not show the first key's
    // secret, which most cases leave untouched in the file.
    EXPECT_NE(message.find(Path()), std::string::npos) << message;
    EXPECT_NE(message.find("格式不正确"), std::string::npos) << message;
    EXPECT_EQ(message.find("Xq3LmZ8tRb"), std::string::npos) << message;
    EXPECT_EQ(ReadBytes(Path()), before);
  }
}

TEST_F(KeyFileTest, AFolderWhereTheFileShouldBeIsUnreadable) {
  // A folder stands where the key file should be, which is neither a missing file nor a badly
  // formatted one.
  std::filesystem::create_directories(testsupport::FsPath(Path()));
  const KeyFileResult read = ReadKeyFile(Path());
  EXPECT_EQ(read.status, KeyFileStatus::kUnreadable);
  EXPECT_NE(base::GbkToUtf8(read.message).find(Path()), std::string::npos);
  std::string why;
  EXPECT_FALSE(WriteKeyFile(Path(), {{"5108261", "Xq3LmZ8tRb"}}, &why));
  EXPECT_NE(base::GbkToUtf8(why).find(Path()), std::string::npos) << base::GbkToUtf8(why);
  // The failed write leaves the folder in place.
  EXPECT_TRUE(std::filesystem::is_directory(testsupport::FsPath(Path())));
}

TEST(KeyTypingTest, KeysAreTrimmedAndOnlyPrintableAsciiIsKept) {
  struct Case {
    const char* key;
    const char* secret;
    const char* keptKey;  // null: refused
    const char* keptSecret;
    const char* reason;  // part of the refusal (UTF-8)
  };
  const Case cases[] = {
      {"5108261", "Xq3LmZ8tRb", "5108261", "Xq3LmZ8tRb", nullptr},
      {"  5108261\t", " Xq3LmZ8tRb\r\n", "5108261", "Xq3LmZ8tRb", nullptr},
      {"k", "!#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\"", "k", "!#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\"",
       nullptr},
      {"", "Xq3LmZ8tRb", nullptr, nullptr, "App Key 不能为空"},
      {" \t ", "Xq3LmZ8tRb", nullptr, nullptr, "App Key 不能为空"},
      {"5108261", "", nullptr, nullptr, "App Secret 不能为空"},
      {"5108261", "\r\n", nullptr, nullptr, "App Secret 不能为空"},
      {"51 08261", "Xq3LmZ8tRb", nullptr, nullptr, "App Key 只能由"},
      {"5108261", "Xq3L\nmZ8tRb", nullptr, nullptr, "App Secret 只能由"},
      {"5108261", "密钥", nullptr, nullptr, "App Secret 只能由"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.secret);
    // The credential starts as "old" so a refused input can be seen to leave it unchanged.
    ApiCredential credential{"old", "old"};
    // CheckedCredential returns a GBK problem text, which is empty on success. On success it
    // stores the trimmed key and secret in its third argument.
    const std::string problem = base::GbkToUtf8(CheckedCredential(c.key, c.secret, credential));
    if (c.keptKey != nullptr) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(credential.appKey, c.keptKey);
      EXPECT_EQ(credential.appSecret, c.keptSecret);
    } else {
      EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
      // An empty secret is skipped here because find("") always returns 0 and would fail the
      // check. Any other refused secret must not be echoed in the message.
      if (c.secret[0] != '\0') {
        EXPECT_EQ(problem.find(c.secret), std::string::npos);
      }
      EXPECT_EQ(credential.appKey, "old");
    }
  }
  // A zero byte inside is no printable character either.
  ApiCredential credential;
  // The explicit length of 8 passes the embedded zero byte through; built from a plain C string,
  // the view would stop at it.
  EXPECT_NE(CheckedCredential("k", std::string_view("Xq3\0LmZ8", 8), credential), "");
}

TEST(KeyTypingTest, AKeyThatIsThereKeepsItsPlaceAndGetsTheNewSecret) {
  CredentialPool keys;
  // PutKey returns false when it appends a new key and true when it replaces the secret of one
  // already in the pool.
  EXPECT_FALSE(PutKey(keys, {"A", "one"}));
  EXPECT_FALSE(PutKey(keys, {"B", "two"}));
  EXPECT_FALSE(PutKey(keys, {"C", "three"}));
  EXPECT_TRUE(PutKey(keys, {"A", "uno"}));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].appKey, "A");
  EXPECT_EQ(keys[0].appSecret, "uno");

  // The key given to RemoveKey is trimmed first, so " B " removes "B". A second removal finds
  // nothing and returns false.
  EXPECT_TRUE(RemoveKey(keys, " B "));
  EXPECT_FALSE(RemoveKey(keys, "B"));
  EXPECT_FALSE(RemoveKey(keys, "a"));  // keys are compared exactly
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].appKey, "A");
  EXPECT_EQ(keys[1].appKey, "C");
}

TEST(KeyTypingTest, AMaskedSecretShowsNoCharacterOfItNorItsLength) {
  for (const char* secret : {"Xq3LmZ8tRb", "Xq9CbG0oOoWe8NeW4uNiKn5RyW0pXv", "abcdef", "a", ""}) {
    // Every secret, the empty one included, is shown as the same eight stars, so the mask gives
    // away neither content nor length.
    EXPECT_EQ(MaskedSecret(secret), "********") << secret;
  }
}

}  // namespace
}  // namespace desktop
