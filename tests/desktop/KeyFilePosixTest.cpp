// The key file on Linux: mode 0600 inside a 0700 folder, a file open to others refused with how to
// fix it, another system's encrypted secret refused, and the refused file kept as it was.

#include <sys/stat.h>
#include <unistd.h>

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

mode_t ModeOf(const std::string& path) {
  struct stat found {};
  EXPECT_EQ(stat(path.c_str(), &found), 0) << path;
  return found.st_mode & 07777;
}

class KeyFilePosixTest : public ::testing::Test {
 protected:
  void TearDown() override { umask(savedUmask_); }

  TempDir dir_;
  const platform_api::CredentialPool keys_ = {{"5108261", "Xq3LmZ8tRb"}};
  const mode_t savedUmask_ = umask(022);
};

TEST_F(KeyFilePosixTest, TheFileIsOnlyForItsUserFromTheStart) {
  // Folders that are made get 0700; the file 0600, also under a umask that takes the owner's bits.
  for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    SCOPED_TRACE(mask);
    umask(mask);
    const std::string folder = dir_.File("m" + std::to_string(mask) + "/config/quillark");
    const std::string path = folder + "/keys.ini";
    ASSERT_TRUE(WriteKeyFile(path, keys_));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(dir_.File("m" + std::to_string(mask) + "/config")), 0700u);
    // Replacing it keeps the mode.
    ASSERT_TRUE(WriteKeyFile(path, {}));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadKeyFile(path).status, KeyFileStatus::kOk);
  }
  // A folder that exists (it may be shared, such as /tmp) keeps its mode.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_TRUE(WriteKeyFile(dir_.File("keys.ini"), keys_));
  EXPECT_EQ(ModeOf(dir_.Path()), 0755u);
  EXPECT_EQ(ModeOf(dir_.File("keys.ini")), 0600u);
}

TEST_F(KeyFilePosixTest, AFileOpenToOthersIsRefusedWithTheFixAndKept) {
  const std::string path = dir_.File("keys.ini");
  for (const mode_t mode : {0644, 0604, 0640, 0660, 0606, 0601, 0610}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(WriteKeyFile(path, keys_));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const std::string before = ReadBytes(path);
    const KeyFileResult read = ReadKeyFile(path);
    EXPECT_EQ(read.status, KeyFileStatus::kInsecure);
    EXPECT_TRUE(read.keys.empty());
    const std::string message = base::GbkToUtf8(read.message);
    EXPECT_NE(message.find("chmod 600 " + path), std::string::npos) << message;
    EXPECT_EQ(message.find("Xq3LmZ8tRb"), std::string::npos) << message;
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(ReadBytes(path), before);
  }
  // The fix the message gives works.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadKeyFile(path).status, KeyFileStatus::kOk);
  // A file only its user may read is fine too.
  ASSERT_EQ(chmod(path.c_str(), 0400), 0);
  EXPECT_EQ(ReadKeyFile(path).status, KeyFileStatus::kOk);
}

TEST_F(KeyFilePosixTest, ASecretEncryptedOnWindowsCannotBeReadHereAndTheFileIsKept) {
  const std::string path = dir_.File("keys.ini");
  ASSERT_TRUE(WriteKeyFile(path, keys_));
  std::string bytes = ReadBytes(path);
  const std::size_t at = bytes.find("plain:Xq3LmZ8tRb");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 16, "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+s=");
  WriteBytes(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const KeyFileResult read = ReadKeyFile(path);
  EXPECT_EQ(read.status, KeyFileStatus::kUndecryptable);
  EXPECT_NE(base::GbkToUtf8(read.message).find(path), std::string::npos);
  EXPECT_NE(base::GbkToUtf8(read.message).find("无法在这里解密"), std::string::npos);
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(KeyFilePosixTest, AFileWithoutReadPermissionIsUnreadable) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = dir_.File("keys.ini");
  ASSERT_TRUE(WriteKeyFile(path, keys_));
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  EXPECT_EQ(ReadKeyFile(path).status, KeyFileStatus::kUnreadable);
  EXPECT_EQ(ModeOf(path), 0200u);
}

}  // namespace
}  // namespace desktop
