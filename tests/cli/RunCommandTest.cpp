// `quillark-cli run` (and the collect wiring) as a child process against the sandbox.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "base/CodePage.h"
#include "run/PackageFormat.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"

extern char** environ;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillark-cli-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One run of quillark-cli with stdout and stderr going to files.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const TempDir& dir)
      : out_(dir.File("stdout.txt")), err_(dir.File("stderr.txt")) {
    std::vector<std::string> all = {QUILLARK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, QUILLARK_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~CliProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  void Interrupt() const { kill(pid_, SIGINT); }
  // The exit code, or -1 when it did not end within the limit.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::string text = Out();
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// A list file (GBK) of the given offers of the catalogue.
std::string ListText(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) {
    const sandbox::Offer* offer = sandbox::TheCatalogue().FindOffer(id);
    text += offer->listTitle + "||" + id + "||" + offer->listPrice +
            "||http://detail.localhost/offer/" + id + ".html\r\n";
  }
  return base::Utf8ToGbk(text);
}

std::vector<std::string> ShopIds(std::size_t count) {
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  const sandbox::Shop* shop = catalogue.FindShop("shop1.localhost");
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count && i < shop->listing.offers.size(); ++i) {
    ids.push_back(catalogue.offers[shop->listing.offers[i]].offerId);
  }
  return ids;
}

class RunCommandTest : public ::testing::Test {
 protected:
  void StartSandbox(std::vector<std::string> args = {}) {
    sandbox_ = std::make_unique<testsupport::SandboxProcess>(std::move(args));
    WriteOptions(sandbox_->BaseUrl(), "127.0.0.1:" + std::to_string(sandbox_->Port()));
  }
  void WriteOptions(const std::string& configServer, const std::string& apiHost,
                    const std::string& extra = "") {
    WriteFile(Options(), "[ADDRESS]\r\nconfig_server=" + configServer +
                             "\r\nopen_api_host=" + apiHost + "\r\n" + extra);
  }
  std::string Options() const { return dir_.File("options.ini"); }
  std::string List() const { return dir_.File("items.txt"); }
  std::string Package() const { return dir_.File("out/pkg.csv"); }
  std::vector<std::string> RunArgs() const {
    return {"--options", Options(), "run", "--list", List(), "--package", Package()};
  }

  TempDir dir_;
  std::unique_ptr<testsupport::SandboxProcess> sandbox_;
};

TEST_F(RunCommandTest, WritesThePackageAndPrintsTheLog) {
  StartSandbox();
  std::filesystem::create_directory(dir_.File("out"));
  const std::vector<std::string> ids = ShopIds(4);
  WriteFile(List(), ListText(ids));

  CliProcess cli(RunArgs(), dir_);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const std::vector<std::string> lines = cli.OutLines();
  ASSERT_GE(lines.size(), 3u);
  const std::string date = "^[0-9]+年[0-9]+月[0-9]+日([0-9]+时([0-9]+分([0-9]+秒)?)?)?";
  EXPECT_TRUE(std::regex_search(lines.front(),
                                std::regex(date + "  去除空ID宝贝【实际宝贝数量为4  个宝贝】$")))
      << lines.front();
  EXPECT_TRUE(std::regex_search(lines.back(), std::regex(date + " 文件写成功！$"))) << lines.back();
  for (const std::string& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos);
  // stderr is not a terminal here, so no progress line.
  EXPECT_EQ(cli.Err(), "");

  const std::string package = ReadFile(Package());
  const std::string header = run::PackageHeaderBytes(run::PackageFormat::TaobaoAssistant);
  EXPECT_EQ(package.substr(0, header.size()), header);
  for (const std::string& id : ids) EXPECT_NE(package.find("," + id + ","), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("out/pkg")));
  EXPECT_FALSE(std::filesystem::is_empty(dir_.File("out/pkg")));
}

TEST_F(RunCommandTest, EmptyCredentialPoolEndsWithTheLoadMessage) {
  StartSandbox();
  WriteOptions("http://127.0.0.1:1", "127.0.0.1:1");
  WriteFile(List(), ListText(ShopIds(1)));
  CliProcess cli(RunArgs(), dir_);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_EQ(cli.Err(), "预定信息 加载失败，请重新启动--\n");
  EXPECT_FALSE(std::filesystem::exists(Package()));
}

TEST_F(RunCommandTest, StartChecksAndListProblems) {
  StartSandbox();
  std::filesystem::create_directory(dir_.File("out"));
  std::string many;
  for (int i = 0; i < 1001; ++i) many += "t||" + std::to_string(i) + "||1||http://x/\r\n";
  const struct {
    const char* name;
    std::string list;  // nothing is written when empty and `missing`
    bool missing;
    int exitCode;
    std::string err;
  } cases[] = {
      {"more than 1000 rows", many, false, 2,
       "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！\n"},
      {"no rows", "", false, 0, ""},
      {"no four-member rows", "only||three||cells\r\n", false, 0, ""},
      {"missing list file", "", true, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(List());
    if (!c.missing) WriteFile(List(), c.list);
    CliProcess cli(RunArgs(), dir_);
    EXPECT_EQ(cli.Wait(), c.exitCode);
    if (!c.err.empty()) {
      EXPECT_EQ(cli.Err(), c.err);
    }
    if (c.missing) {
      EXPECT_NE(cli.Err(), "");
    }
    EXPECT_EQ(cli.Out(), "");
    EXPECT_FALSE(std::filesystem::exists(Package()));
  }
}

TEST_F(RunCommandTest, PackageInAMissingFolderExitsWithOne) {
  StartSandbox();
  WriteFile(List(), ListText(ShopIds(1)));
  CliProcess cli(RunArgs(), dir_);  // dir/out does not exist
  EXPECT_EQ(cli.Wait(), 1);
  const std::vector<std::string> lines = cli.OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" 文件写失败！" + Package())) << lines.back();
}

TEST_F(RunCommandTest, CtrlCStopsTheRunWithoutAPackage) {
  StartSandbox({"--latency-ms", "100"});
  std::filesystem::create_directory(dir_.File("out"));
  WriteFile(List(), ListText(ShopIds(200)));
  CliProcess cli(RunArgs(), dir_);
  // Wait for the run to be under way before interrupting it.
  for (int i = 0; i < 500 && cli.Out().find("开始下载") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  cli.Interrupt();
  EXPECT_EQ(cli.Wait(), 130);
  EXPECT_FALSE(std::filesystem::exists(Package()));
  EXPECT_EQ(cli.Out().find("文件写"), std::string::npos);
}

TEST_F(RunCommandTest, OneCtrlCDuringStalledRequestsEndsWithinASecond) {
  // Product requests are never answered and the time-out is 90 s; one Ctrl-C cancels them.
  StartSandbox({"--stall", "/openapi/"});
  WriteOptions(sandbox_->BaseUrl(), "127.0.0.1:" + std::to_string(sandbox_->Port()),
               "[NET]\r\ntimeout_seconds=90\r\n");
  std::filesystem::create_directory(dir_.File("out"));
  WriteFile(List(), ListText(ShopIds(5)));
  CliProcess cli(RunArgs(), dir_);
  for (int i = 0; i < 500 && cli.Out().find("开始下载") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  cli.Interrupt();
  EXPECT_EQ(cli.Wait(std::chrono::seconds(1)), 130);
  EXPECT_FALSE(std::filesystem::exists(Package()));
  EXPECT_EQ(cli.Out().find("文件写"), std::string::npos);
}

TEST_F(RunCommandTest, CollectUsesTheAddressesOfTheOptionsFile) {
  StartSandbox();
  CliProcess cli({"--options", Options(), "collect", "--mode", "shop", "--address",
                  sandbox_->HostUrl("shop3.localhost") + "/page/offerlist.htm", "--list", List()},
                 dir_);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_FALSE(ReadFile(List()).empty());
}

}  // namespace
