// Where the credential pool comes from: the order of the sources (a table), the choice kept in the
// options file, and the start page's summary.

#include "desktop/Connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "desktop/Settings.h"
#include "support/TempDir.h"

namespace desktop {
namespace {

using base::Gbk;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// A successful read holding count keys numbered from 1, so the first secret is "secret1" as
// checked below; count 0 gives kOk with no keys, which the table treats like a missing file.
KeyFileResult KeyFileWith(std::size_t count) {
  KeyFileResult read;
  read.status = KeyFileStatus::kOk;
  for (std::size_t i = 0; i < count; ++i) {
    read.keys.push_back({"key" + std::to_string(i + 1), "secret" + std::to_string(i + 1)});
  }
  return read;
}

// A default-constructed read, used as "no key file"; with kOwnKeys chosen it leads to kNothing,
// not to the server.
KeyFileResult MissingKeyFile() {
  return KeyFileResult{};
}

// kInsecure with a message; when the plan's source is kKeyFileError the plan must carry this exact
// message.
KeyFileResult BrokenKeyFile() {
  KeyFileResult read;
  read.status = KeyFileStatus::kInsecure;
  read.message = Gbk("密钥文件 /x/keys.ini 允许其他用户访问");
  return read;
}

TEST(ConnectionTest, TheSourceOrder) {
  using C = ConnectionChoice;
  using S = PoolSource;
  const std::string server = "http://keys.example";
  // Whether practice may stand as a saved choice: the window allows it, the command line does not.
  const PracticeChoice window = PracticeChoice::kAllowed;
  const PracticeChoice commandLine = PracticeChoice::kNotAllowed;
  // One resolution: the saved choice, what reading the key file gave, the configured key-list
  // server (empty for none) and the practice setting, with the source expected back.
  struct Case {
    const char* name;
    ConnectionChoice choice;
    KeyFileResult keyFile;
    std::string configServer;
    PracticeChoice practice;
    PoolSource source;
  };
  // Traced cases: with no choice, an empty key file and a server give kKeyListServer because zero
  // keys count as none, but a broken key file gives kKeyFileError although a server is set; an
  // explicit kOwnKeys never falls back to the server, so a missing or empty file gives kNothing;
  // an explicit kKeyListServer ignores the key file, broken or not, and without a server gives
  // kNothing rather than own keys.
  const std::vector<Case> cases = {
      // Without a choice: own keys, then the key-list server, then nothing (the first start).
      {"first start", C::kNotChosen, MissingKeyFile(), "", window, S::kNothing},
      {"first start, command line", C::kNotChosen, MissingKeyFile(), "", commandLine, S::kNothing},
      {"own keys", C::kNotChosen, KeyFileWith(2), "", window, S::kOwnKeys},
      {"own keys before the server", C::kNotChosen, KeyFileWith(1), server, window, S::kOwnKeys},
      {"an empty key file", C::kNotChosen, KeyFileWith(0), server, window, S::kKeyListServer},
      {"the server", C::kNotChosen, MissingKeyFile(), server, commandLine, S::kKeyListServer},
      {"a key file that cannot be used", C::kNotChosen, BrokenKeyFile(), server, window,
       S::kKeyFileError},
      // An explicit choice wins.
      {"keys chosen", C::kOwnKeys, KeyFileWith(3), server, window, S::kOwnKeys},
      {"keys chosen, none there", C::kOwnKeys, MissingKeyFile(), server, window, S::kNothing},
      {"keys chosen, empty file", C::kOwnKeys, KeyFileWith(0), server, commandLine, S::kNothing},
      {"keys chosen, broken file", C::kOwnKeys, BrokenKeyFile(), server, window, S::kKeyFileError},
      {"server chosen", C::kKeyListServer, KeyFileWith(2), server, window, S::kKeyListServer},
      {"server chosen, broken key file", C::kKeyListServer, BrokenKeyFile(), server, window,
       S::kKeyListServer},
      {"server chosen, none set", C::kKeyListServer, KeyFileWith(2), "", window, S::kNothing},
      {"practice chosen", C::kPractice, KeyFileWith(2), server, window, S::kPractice},
      {"practice chosen, nothing else", C::kPractice, MissingKeyFile(), "", window, S::kPractice},
      // Where practice is no saved choice, as if nothing had been chosen.
      {"practice chosen, command line", C::kPractice, KeyFileWith(2), server, commandLine,
       S::kOwnKeys},
      {"practice chosen, command line, server", C::kPractice, MissingKeyFile(), server, commandLine,
       S::kKeyListServer},
      {"practice chosen, command line, nothing", C::kPractice, MissingKeyFile(), "", commandLine,
       S::kNothing},
  };
  for (const Case& c : cases) {
    // Labels every failure in this iteration with the case name.
    SCOPED_TRACE(c.name);
    const ConnectionPlan plan = ResolveConnection(c.choice, c.keyFile, c.configServer, c.practice);
    EXPECT_EQ(plan.source, c.source);
    // What the source needs comes with it, and nothing else.
    EXPECT_EQ(plan.keys.size(), c.source == S::kOwnKeys ? c.keyFile.keys.size() : 0u);
    // plan.keys is non-empty only here, and its first secret shows the keys keep the file's order.
    if (c.source == S::kOwnKeys) {
      EXPECT_EQ(plan.keys[0].appSecret, "secret1");
    }
    // The server address is passed on only when it is the source, so "server chosen, none set"
    // leaves it empty.
    EXPECT_EQ(plan.configServer, c.source == S::kKeyListServer ? server : "");
    // Only a key-file error carries the read's message; every other source leaves it empty.
    EXPECT_EQ(plan.message, c.source == S::kKeyFileError ? c.keyFile.message : "");
  }
}

TEST(ConnectionTest, TheChoiceIsKeptInTheOptionsFileBesideItsOtherKeys) {
  TempDir dir;
  const std::string options = dir.File("quillark/options.ini");
  // A missing options file reads as no choice rather than as an error.
  EXPECT_EQ(ReadConnectionChoice(options), ConnectionChoice::kNotChosen);  // no file
  // The folder is made; other sections and keys keep their bytes.
  const std::string before =
      Gbk("[DL_PIC]\r\ndownload=真\r\n[ADDRESS]\r\nopen_api_host=gw.example\r\n");
  // WriteBytes needs the folder; WriteConnectionChoice makes missing folders itself, as the end of
  // this test shows.
  std::filesystem::create_directories(testsupport::FsPath(dir.File("quillark")));
  WriteBytes(options, before);
  // kNotChosen comes last to show it is written and read back, not only the absence of a value.
  for (const ConnectionChoice choice :
       {ConnectionChoice::kOwnKeys, ConnectionChoice::kKeyListServer, ConnectionChoice::kPractice,
        ConnectionChoice::kNotChosen}) {
    SCOPED_TRACE(std::string(ConnectionChoiceName(choice)));
    ASSERT_TRUE(WriteConnectionChoice(options, choice));
    EXPECT_EQ(ReadConnectionChoice(options), choice);
    // The original bytes stay as the file's prefix, so the choice is added after the existing
    // sections without touching them.
    EXPECT_EQ(ReadBytes(options).substr(0, before.size()), before);
  }
  ASSERT_TRUE(WriteConfigServer(options, "  http://keys.example:81 "));
  const IniDocument written = IniDocument::Read(options);
  EXPECT_EQ(written.Value("ADDRESS", "config_server"), "http://keys.example:81");
  EXPECT_EQ(written.Value("ADDRESS", "open_api_host"), "gw.example");
  EXPECT_EQ(written.Value("DL_PIC", "download"), Gbk("真"));
  // ReadAddresses picks up the same config_server key that WriteConfigServer wrote.
  EXPECT_EQ(ReadAddresses(options).configServer, "http://keys.example:81");

  // A folder that does not exist yet is made.
  const std::string fresh = dir.File("new/folder/options.ini");
  ASSERT_TRUE(WriteConnectionChoice(fresh, ConnectionChoice::kOwnKeys));
  EXPECT_EQ(ReadConnectionChoice(fresh), ConnectionChoice::kOwnKeys);
}

// Stored values are trimmed and compared without regard to case; only the words keys, server and
// practice are known, so "key" and unknown words read as kNotChosen.
TEST(ConnectionTest, StoredValuesAreReadLeniently) {
  const std::pair<const char*, ConnectionChoice> cases[] = {
      {"keys", ConnectionChoice::kOwnKeys},      {" Server ", ConnectionChoice::kKeyListServer},
      {"PRACTICE", ConnectionChoice::kPractice}, {"", ConnectionChoice::kNotChosen},
      {"key", ConnectionChoice::kNotChosen},     {"sandbox", ConnectionChoice::kNotChosen},
  };
  for (const auto& [value, choice] : cases) {
    EXPECT_EQ(ReadConnectionChoice(IniDocument(std::string("[CONNECTION]\nsource=") + value)),
              choice)
        << value;
  }
  // The source key counts only in the CONNECTION section.
  EXPECT_EQ(ReadConnectionChoice(IniDocument("[OTHER]\nsource=keys\n")),
            ConnectionChoice::kNotChosen);
}

// This overload reads the saved choice from the options file and the key file from
// KeyFilePath(options).
TEST(ConnectionTest, ResolvingFromTheOptionsFileReadsTheKeyFileBesideIt) {
  TempDir dir;
  const std::string options = dir.File("options.ini");
  net::Addresses addresses;
  addresses.configServer = "";
  // No key file, no saved choice and no server give kNothing even where practice is allowed.
  EXPECT_EQ(ResolveConnection(options, addresses, PracticeChoice::kAllowed).source,
            PoolSource::kNothing);
  ASSERT_TRUE(WriteKeyFile(KeyFilePath(options), {{"5108261", "Xq3LmZ8tRb"}, {"7340915", "x"}}));
  // No choice is saved yet, so the key file decides even with practice not allowed.
  ConnectionPlan plan = ResolveConnection(options, addresses, PracticeChoice::kNotAllowed);
  EXPECT_EQ(plan.source, PoolSource::kOwnKeys);
  ASSERT_EQ(plan.keys.size(), 2u);
  EXPECT_EQ(plan.keys[1].appKey, "7340915");
  // The summary for own keys states how many keys were loaded.
  EXPECT_EQ(base::GbkToUtf8(ConnectionSummary(plan)), "密钥：2 个（本机）");

  addresses.configServer = "http://keys.example";
  ASSERT_TRUE(WriteConnectionChoice(options, ConnectionChoice::kKeyListServer));
  plan = ResolveConnection(options, addresses, PracticeChoice::kAllowed);
  EXPECT_EQ(plan.source, PoolSource::kKeyListServer);
  EXPECT_EQ(plan.configServer, "http://keys.example");

  // A key file that cannot be read is an error for the caller to show; the file stays.
  WriteBytes(KeyFilePath(options), "not a key file");
  ASSERT_TRUE(WriteConnectionChoice(options, ConnectionChoice::kOwnKeys));
  // The saved kOwnKeys choice points at a file that cannot be parsed, which gives kKeyFileError
  // with a message naming the file's path.
  plan = ResolveConnection(options, addresses, PracticeChoice::kAllowed);
  EXPECT_EQ(plan.source, PoolSource::kKeyFileError);
  EXPECT_NE(base::GbkToUtf8(plan.message).find(KeyFilePath(options)), std::string::npos);
  // Resolving reports the error but neither rewrites nor removes the bad file.
  EXPECT_EQ(ReadBytes(KeyFilePath(options)), "not a key file");
}

// Every source but own keys has a fixed summary text; own keys adds the key count.
TEST(ConnectionTest, TheStartPageSummary) {
  ConnectionPlan plan;
  const std::pair<PoolSource, const char*> cases[] = {
      {PoolSource::kKeyListServer, "密钥列表服务器"},
      {PoolSource::kPractice, "离线练习"},
      {PoolSource::kNothing, "未设置连接"},
      {PoolSource::kKeyFileError, "密钥文件无法使用"},
  };
  for (const auto& [source, text] : cases) {
    plan.source = source;
    EXPECT_EQ(base::GbkToUtf8(ConnectionSummary(plan)), text);
  }
  // The same plan is reused, so keys are set only for the case whose summary counts them.
  plan.source = PoolSource::kOwnKeys;
  plan.keys = KeyFileWith(1).keys;
  EXPECT_EQ(base::GbkToUtf8(ConnectionSummary(plan)), "密钥：1 个（本机）");
}

}  // namespace
}  // namespace desktop
