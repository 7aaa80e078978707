// `quillark-cli keys` and the pool of `run` from the user's own keys, as a user runs them: the
// secret through stdin only, listed masked, checked against the sandbox's gateway, and found in no
// output or file of a whole run.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliChild.h"
#include "base/CodePage.h"
#include "desktop/KeyFile.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

const sandbox::Credential& Known(std::size_t i) {
  return sandbox::TheCatalogue().credentials[i];
}

// The text as UTF-16LE bytes (ASCII only), as the Business Assistant package would hold it.
std::string Utf16Le(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

class KeysCommandTest : public ::testing::Test {
 protected:
  struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
  };

  // One command with the test's options file; `input` goes to its stdin.
  Outcome Cli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--options", Options()});
    const std::string name = "cmd" + std::to_string(++commands_);
    const std::string in = inputs_.File(name + ".in");
    WriteBytes(in, input);
    clitest::CliChild child(args, dir_.File(name + ".out"), dir_.File(name + ".err"), in);
    Outcome outcome;
    outcome.code = child.Wait(std::chrono::seconds(120));
    outcome.out = child.Out();
    outcome.err = child.Err();
    return outcome;
  }
  std::string Options() const { return dir_.File("config/options.ini"); }
  std::string KeyFile() const { return dir_.File("config/keys.ini"); }
  void WriteOptions(const std::string& text) {
    std::filesystem::create_directories(dir_.File("config"));
    WriteBytes(Options(), base::Utf8ToGbk(text));
  }
  // Options for the sandbox's gateway; the key-list server at a port where nobody listens, so the
  // pool can only come from the user's own keys.
  void OptionsForGateway(const testsupport::SandboxProcess& sandbox,
                         const std::string& extra = "") {
    int deadPort = 0;
    {
      const testsupport::SandboxProcess gone;
      deadPort = gone.Port();
    }
    WriteOptions("[ADDRESS]\r\nconfig_server=http://127.0.0.1:" + std::to_string(deadPort) +
                 "\r\nopen_api_host=127.0.0.1:" + std::to_string(sandbox.Port()) + "\r\n" + extra);
  }

  TempDir dir_;     // everything the commands write
  TempDir inputs_;  // what goes to stdin, secrets included
  int commands_ = 0;
};

TEST_F(KeysCommandTest, KeysAreAddedThroughStdinAndListedMasked) {
  Outcome added = Cli({"keys", "add", "--app-key", " 5108261 "}, "Xq3LmZ8tRb\n");
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(added.out, "");
  EXPECT_NE(added.err.find("已添加 5108261"), std::string::npos) << added.err;
  added = Cli({"keys", "add", "--app-key", "7340915"}, "  p7WkN2vYc4\r\n");
  ASSERT_EQ(added.code, 0) << added.err;
  added = Cli({"keys", "add", "--app-key", "2296483"}, "Hd9sF0aJe6");  // no line end
  ASSERT_EQ(added.code, 0) << added.err;

  Outcome listed = Cli({"keys", "list"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(listed.out, "5108261  ********\n7340915  ********\n2296483  ********\n");
  EXPECT_EQ(listed.err, "");

  // A key that is there keeps its place and gets the new secret.
  added = Cli({"keys", "add", "--app-key", "7340915"}, "NewSecret9\n");
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_NE(added.err.find("已更新 7340915（共 3 个密钥）"), std::string::npos) << added.err;
  listed = Cli({"keys", "list"});
  EXPECT_EQ(listed.out, "5108261  ********\n7340915  ********\n2296483  ********\n");
  const desktop::KeyFileResult read = desktop::ReadKeyFile(KeyFile());
  ASSERT_EQ(read.keys.size(), 3u);
  EXPECT_EQ(read.keys[1].appSecret, "NewSecret9");

  Outcome removed = Cli({"keys", "remove", "5108261"});
  ASSERT_EQ(removed.code, 0) << removed.err;
  removed = Cli({"keys", "remove", "5108261"});
  EXPECT_EQ(removed.code, 1);
  EXPECT_NE(removed.err.find("没有 App Key 5108261"), std::string::npos) << removed.err;
  EXPECT_EQ(Cli({"keys", "list"}).out, "7340915  ********\n2296483  ********\n");

  // The key file lies beside the options file, for its user only.
  struct stat file {};
  ASSERT_EQ(stat(KeyFile().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(Options()));  // keys go into their own file only
}

TEST_F(KeysCommandTest, ASecretIsNeverTakenFromTheCommandLineNorEchoed) {
  const std::string secret = "Xq3LmZ8tRb";
  const std::vector<std::vector<std::string>> commands = {
      {"keys", "add", "--app-key", "5108261", secret},
      {"keys", "add", "--app-key", "5108261", "--app-secret", secret},
      {"keys", "add", "--app-key", "5108261", "--app-secret=" + secret},
      {"keys", "remove", "5108261", secret},
      {"keys", "test", secret},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.back());
    const Outcome refused = Cli(args, secret + "\n");
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out.find(secret), std::string::npos);
    EXPECT_EQ(refused.err.find(secret), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("App Secret 不能写在命令行上"), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));

  struct Case {
    const char* name;
    std::string key;
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {"no secret on stdin", "5108261", "", "没有从标准输入读到 App Secret"},
      {"an empty secret", "5108261", "  \n" + secret + "\n", "App Secret 不能为空"},
      {"an empty key", " ", secret + "\n", "App Key 不能为空"},
      {"a key with a space", "51 08261", secret + "\n", "App Key 只能由"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome refused = Cli({"keys", "add", "--app-key", c.key}, c.input);
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(secret), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(KeysCommandTest, AKeyFileThatCannotBeUsedIsReportedAndKept) {
  ASSERT_EQ(Cli({"keys", "add", "--app-key", "5108261"}, "Xq3LmZ8tRb\n").code, 0);
  ASSERT_EQ(chmod(KeyFile().c_str(), 0644), 0);
  const std::string before = ReadBytes(KeyFile());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"keys", "list"},
                                             {"keys", "add", "--app-key", "7340915"},
                                             {"keys", "remove", "5108261"},
                                             {"keys", "test"},
                                             {"run", "--list", "x.txt", "--package", "p.csv"}}) {
    SCOPED_TRACE(args[1]);
    const Outcome refused = Cli(args, "p7WkN2vYc4\n");
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("chmod 600 " + KeyFile()), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_EQ(ReadBytes(KeyFile()), before);
  struct stat file {};
  ASSERT_EQ(stat(KeyFile().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0644u);
}

TEST_F(KeysCommandTest, KeysAreTestedAgainstTheGateway) {
  testsupport::SandboxProcess sandbox;
  OptionsForGateway(sandbox);
  ASSERT_EQ(Cli({"keys", "add", "--app-key", Known(0).appKey}, Known(0).appSecret + "\n").code, 0);
  ASSERT_EQ(Cli({"keys", "add", "--app-key", Known(1).appKey}, "p7WkN2vYc5\n").code, 0);

  Outcome tested = Cli({"keys", "test"});
  EXPECT_EQ(tested.code, 1);
  EXPECT_EQ(tested.out, Known(0).appKey + ": 密钥可用\n" + Known(1).appKey +
                            ": Request signature is invalid\n");
  tested = Cli({"keys", "test", "--app-key", Known(0).appKey});
  EXPECT_EQ(tested.code, 0) << tested.err;
  EXPECT_EQ(tested.out, Known(0).appKey + ": 密钥可用\n");
  tested = Cli({"keys", "test", "--app-key", Known(0).appKey, "--offer-id", "123"});
  EXPECT_EQ(tested.code, 1);
  EXPECT_EQ(tested.out, Known(0).appKey + ": Offer does not exist: 123\n");
  tested = Cli({"keys", "test", "--app-key", "1111111"});
  EXPECT_EQ(tested.code, 1);
  EXPECT_NE(tested.err.find("没有 App Key 1111111"), std::string::npos) << tested.err;

  ASSERT_EQ(Cli({"keys", "remove", Known(1).appKey}).code, 0);
  tested = Cli({"keys", "test"});
  EXPECT_EQ(tested.code, 0) << tested.err;
  EXPECT_EQ(tested.out, Known(0).appKey + ": 密钥可用\n");
  // The secret itself never went over the wire.
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    EXPECT_EQ(request.target.find(Known(0).appSecret), std::string::npos);
  }
}

TEST_F(KeysCommandTest, NoSecretInAnyOutputOfAWholeRun) {
  testsupport::SandboxProcess sandbox;
  // Description pictures as well, so that the run writes every kind of file it can.
  OptionsForGateway(sandbox, "[DL_PIC]\r\ndownload=真\r\n");
  const std::string secret = Known(0).appSecret;
  ASSERT_EQ(Cli({"keys", "add", "--app-key", Known(0).appKey}, secret + "\n").code, 0);
  const Outcome listed = Cli({"keys", "list"});
  ASSERT_EQ(listed.code, 0);

  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Shop* shop = catalogue.FindShop("shop1.localhost");
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < 6; ++i)
    ids.push_back(catalogue.offers[shop->listing.offers[i]].offerId);
  WriteBytes(dir_.File("items.txt"), clitest::ListText(ids));
  const Outcome run =
      Cli({"run", "--list", dir_.File("items.txt"), "--package", dir_.File("out/pkg.csv")});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string package = ReadBytes(dir_.File("out/pkg.csv"));
  for (const std::string& id : ids) ASSERT_NE(package.find("," + id + ","), std::string::npos);

  // Every file the commands wrote (their stdout, the log, and stderr among them), but the key file.
  std::size_t searched = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
    if (!entry.is_regular_file() || entry.path() == KeyFile()) continue;
    const std::string bytes = ReadBytes(entry.path().string());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(Utf16Le(secret)), std::string::npos) << entry.path();
    ++searched;
  }
  EXPECT_GT(searched, 10u);  // the outputs, the list, the options, the package and its pictures
  // Nor did it go over the wire.
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    EXPECT_EQ(request.target.find(secret), std::string::npos);
    EXPECT_EQ(request.body.find(secret), std::string::npos);
  }
  // The pool came from the user's key: every product was signed with it.
  std::size_t signedWithIt = 0;
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    if (request.target.find("/offer.get/" + Known(0).appKey + "?") != std::string::npos) {
      ++signedWithIt;
    }
  }
  EXPECT_EQ(signedWithIt, ids.size());
}

TEST_F(KeysCommandTest, RunWithNothingConfiguredSaysHowToGoOn) {
  // The keys were chosen, but there are none: nothing is configured.
  WriteOptions("[CONNECTION]\r\nsource=keys\r\n");
  WriteBytes(dir_.File("items.txt"),
             clitest::ListText({sandbox::TheCatalogue().offers[0].offerId}));
  const Outcome run =
      Cli({"run", "--list", dir_.File("items.txt"), "--package", dir_.File("out/pkg.csv")});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  for (const std::string& part :
       {std::string("quillark-cli --options ") + Options() + " keys add --app-key KEY",
        std::string("config_server"), Options(), std::string("--practice")}) {
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
}

}  // namespace
