// The key file on Linux: mode 0600 inside a 0700 folder, a file open to others refused with how to
// fix it, another system's encrypted secret refused, and the refused file kept as it was; neither
// read nor written through a link, no wait for a FIFO's writer, no file of any size read whole,
// and no temporary file of a killed write left with the secrets.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

struct ChildRead {
  bool answered = false;  // false: the read was still waiting after a minute
  KeyFileStatus status = KeyFileStatus::kMissing;
  std::string message;  // UTF-8
};

// ReadKeyFile in a child process, so that a read that waits for a FIFO's writer holds up the child
// only: the child is killed when it has not answered within a minute.
ChildRead ReadInChild(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const KeyFileResult read = ReadKeyFile(path);
    const std::string answer =
        std::to_string(static_cast<int>(read.status)) + " " + base::GbkToUtf8(read.message);
    const ssize_t ignored = write(fds[1], answer.data(), answer.size());
    static_cast<void>(ignored);
    _exit(0);
  }
  close(fds[1]);
  ChildRead result;
  std::string answer;
  pollfd wait{fds[0], POLLIN, 0};
  while (poll(&wait, 1, 60'000) == 1) {
    char buffer[4096];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      result.answered = !answer.empty();
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (result.answered) {
    result.status = static_cast<KeyFileStatus>(std::stoi(answer));
    result.message = answer.substr(answer.find(' ') + 1);
  }
  return result;
}

// What stands at keys.ini and is not a plain file of a sensible size is refused, with a message
// naming it, and stays as it was; a link's target is neither read nor written, and a FIFO without
// a writer does not hold the program up.
TEST_F(KeyFilePosixTest, OnlyAPlainFileOfASensibleSizeIsReadOrReplaced) {
  const std::string target = dir_.File("elsewhere/keys.ini");
  ASSERT_TRUE(WriteKeyFile(target, {{"5108261", "Xq3LmZ8tRb"}, {"7340915", "p7WkN2"}}));
  const std::string targetBytes = ReadBytes(target);
  std::string large = targetBytes;
  while (large.size() < 5u << 20) large += "; " + std::string(1000, 'x') + "\r\n";
  const std::string path = dir_.File("keys.ini");
  const struct {
    const char* what;
    std::function<bool()> make;
    std::filesystem::file_type type;  // what stands at keys.ini, before and after
    std::string mention;              // in the message, besides the path
    bool writeRefused;                // a write is refused as well, leaving it as it is
  } cases[] = {
      {"a FIFO", [&] { return mkfifo(path.c_str(), 0600) == 0; }, std::filesystem::file_type::fifo,
       "不是普通文件", true},
      {"a link to a key file", [&] { return symlink(target.c_str(), path.c_str()) == 0; },
       std::filesystem::file_type::symlink, "符号链接", true},
      {"a file of 5 MB",
       [&] {
         WriteBytes(path, large);
         return chmod(path.c_str(), 0600) == 0;
       },
       std::filesystem::file_type::regular, "大于 1 MB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    ASSERT_TRUE(c.make());
    const std::string before = c.type == std::filesystem::file_type::regular ? ReadBytes(path) : "";
    const ChildRead read = ReadInChild(path);
    if (!read.answered) {
      ADD_FAILURE() << "the read waited";
      continue;
    }
    EXPECT_NE(read.status, KeyFileStatus::kOk);
    EXPECT_NE(read.status, KeyFileStatus::kMissing);
    EXPECT_NE(read.message.find(path), std::string::npos) << read.message;
    EXPECT_NE(read.message.find(c.mention), std::string::npos) << read.message;
    EXPECT_NE(read.message.find("文件保持原样"), std::string::npos) << read.message;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.type);
    if (c.writeRefused) {
      std::string why;
      EXPECT_FALSE(WriteKeyFile(path, keys_, &why));
      EXPECT_NE(base::GbkToUtf8(why).find(path), std::string::npos) << base::GbkToUtf8(why);
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.type);
    }
    if (c.type == std::filesystem::file_type::regular) {
      EXPECT_EQ(ReadBytes(path), before);
    }
    EXPECT_EQ(ReadBytes(target), targetBytes);
  }
  // Nothing was left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

// A write killed between writing the new file and renaming it leaves the secrets in
// keys.ini.part<pid>-<n>: the next write removes those of processes that have ended.
TEST_F(KeyFilePosixTest, TemporaryFilesOfAKilledWriteAreRemovedByTheNextWrite) {
  const std::string path = dir_.File("keys.ini");
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string dead = path + ".part" + std::to_string(ended) + "-0";
  const std::string running = path + ".part" + std::to_string(getppid()) + "-0";
  for (const std::string& part : {dead, running}) {
    WriteBytes(part, "[KEYS]\r\ncount=1\r\napp_key1=\"old\"\r\napp_secret1=\"plain:old\"\r\n");
    ASSERT_EQ(chmod(part.c_str(), 0600), 0);
  }
  ASSERT_TRUE(WriteKeyFile(path, keys_));
  EXPECT_FALSE(std::filesystem::exists(dead));
  // A write of a process that still runs may be going on.
  EXPECT_TRUE(std::filesystem::exists(running));
  const KeyFileResult read = ReadKeyFile(path);
  ASSERT_EQ(read.keys.size(), 1u);
  EXPECT_EQ(read.keys[0].appSecret, "Xq3LmZ8tRb");
}

}  // namespace
}  // namespace desktop
