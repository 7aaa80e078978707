// `quillark-cli run` (and the collect wiring) as a child process against the sandbox.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

#include "CliChild.h"
#include "base/CodePage.h"
#include "desktop/KeyFile.h"
#include "items/ListFile.h"
#include "run/PackageFormat.h"
#include "sandbox/Catalogue.h"
#include "support/SandboxProcess.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

using clitest::ListText;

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

// One run of quillark-cli with stdout and stderr going to files in the test's folder.
class CliProcess : public clitest::CliChild {
 public:
  CliProcess(const std::vector<std::string>& args, const TempDir& dir)
      : CliChild(args, dir.File("stdout.txt"), dir.File("stderr.txt")) {}

  void Interrupt() const { Signal(SIGINT); }
  // The exit code, or -1 when it did not end within the limit.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) { return CliChild::Wait(limit); }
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
};

// The run has logged its start: its workers are fetching.
bool RunUnderWay(const CliProcess& cli) {
  return testsupport::WaitUntil([&] { return cli.Out().find("开始下载") != std::string::npos; });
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
      {"no rows", "", false, 3, "宝贝列表文件中没有宝贝：" + List() + "\n"},
      {"no four-member rows", "only||three||cells\r\n", false, 3,
       "宝贝列表文件中没有宝贝：" + List() + "（1 行无法读取）\n"},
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

// The product requests that reached the gateway.
std::size_t OfferRequests(const testsupport::SandboxProcess& sandbox) {
  std::size_t count = 0;
  for (const testsupport::LoggedRequest& request : sandbox.Requests()) {
    if (request.target.starts_with("/openapi/")) ++count;
  }
  return count;
}

TEST_F(RunCommandTest, MissingPackageFolderIsMadeAtTheStart) {
  StartSandbox();
  WriteFile(List(), ListText(ShopIds(1)));
  CliProcess cli(RunArgs(), dir_);  // dir/out does not exist
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const std::vector<std::string> lines = cli.OutLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" 文件写成功！")) << lines.back();
  EXPECT_TRUE(std::filesystem::is_regular_file(Package()));
  EXPECT_FALSE(std::filesystem::is_empty(dir_.File("out/pkg")));
}

// A package that could never be written is refused at the start, before any product request,
// with exit code 2 and the message on stderr; nothing is written where it points.
TEST_F(RunCommandTest, UnusablePackagePathIsRefusedAtTheStart) {
  StartSandbox();
  WriteFile(List(), ListText(ShopIds(2)));
  std::filesystem::create_directory(dir_.File("folder"));
  WriteFile(dir_.File("blocker"), "a file");
  ASSERT_EQ(::mkfifo(dir_.File("fifo.csv").c_str(), 0644), 0);
  const bool device = ::mknod(dir_.File("null.csv").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  // A journal beside changes nothing: the package path is checked first (beside a device name on
  // Windows, the journal's name is a device as well).
  for (const char* name : {"folder.journal", "fifo.csv.journal", "null.csv.journal"}) {
    WriteFile(dir_.File(name), "journal");
  }
  const std::string badName = "请检查保存的文件名是否正确！\n";
  const struct {
    const char* what;
    std::string package;
    std::string err;
  } cases[] = {
      {"a folder", dir_.File("folder"), badName},
      {"no base name", dir_.File("folder/.csv"), badName},
      {"its folder cannot be made", dir_.File("blocker/out/pkg.csv"),
       "文件写失败！" + dir_.File("blocker/out/pkg.csv") + "\n"},
      {"a FIFO", dir_.File("fifo.csv"), "文件写失败！" + dir_.File("fifo.csv") + "\n"},
      {"a character device", dir_.File("null.csv"), "文件写失败！" + dir_.File("null.csv") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.package == dir_.File("null.csv") && !device) continue;  // no device nodes here
    CliProcess cli({"--options", Options(), "run", "--list", List(), "--package", c.package}, dir_);
    EXPECT_EQ(cli.Wait(), 2);
    EXPECT_EQ(cli.Err(), c.err);
    EXPECT_EQ(cli.Out(), "");
    EXPECT_EQ(OfferRequests(*sandbox_), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("folder")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.File("fifo.csv")));
  if (device) {
    EXPECT_TRUE(std::filesystem::is_character_file(dir_.File("null.csv")));
  }
}

// In a folder that others may write to, someone plants a link where a run or a key command would
// write. It is refused before anything is written, the message names the link, and the link and
// what it points to stay as they were. A link in the folder part of the path is followed.
TEST_F(RunCommandTest, NothingIsWrittenThroughALink) {
  StartSandbox();
  WriteFile(List(), ListText(ShopIds(2)));
  std::filesystem::create_directory(dir_.File("out"));
  std::filesystem::create_directories(dir_.File("victim/pictures"));
  WriteFile(dir_.File("victim/precious.txt"), "precious");
  WriteFile(dir_.File("victim/pictures/own.jpg"), "own picture");
  ASSERT_TRUE(desktop::WriteKeyFile(dir_.File("victim/keys.ini"),
                                    {{"5108261", "Xq3LmZ8tRb"}, {"7340915", "p7WkN2"}}));
  const std::string keysBytes = ReadFile(dir_.File("victim/keys.ini"));
  const std::vector<std::string> removeKey = {"--options", Options(), "keys", "remove", "5108261"};
  const struct {
    const char* what;
    std::string link;
    std::string target;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {"the package", Package(), dir_.File("victim/precious.txt"), RunArgs(), 2},
      {"the journal", Package() + ".journal", dir_.File("victim/precious.txt"), RunArgs(), 2},
      {"the picture folder", dir_.File("out/pkg"), dir_.File("victim/pictures"), RunArgs(), 2},
      {"the key file", dir_.File("keys.ini"), dir_.File("victim/keys.ini"), removeKey, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::symlink(c.target.c_str(), c.link.c_str()), 0);
    CliProcess cli(c.args, dir_);
    EXPECT_EQ(cli.Wait(), c.exitCode);
    EXPECT_NE(cli.Err().find(c.link + " 是符号链接"), std::string::npos) << cli.Err();
    EXPECT_EQ(cli.Out(), "");
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    EXPECT_EQ(std::filesystem::read_symlink(c.link), c.target);
    std::filesystem::remove(c.link);
    EXPECT_FALSE(std::filesystem::exists(Package()));
    EXPECT_FALSE(std::filesystem::exists(Package() + ".journal"));
  }
  EXPECT_EQ(ReadFile(dir_.File("victim/precious.txt")), "precious");
  EXPECT_EQ(ReadFile(dir_.File("victim/keys.ini")), keysBytes);
  std::vector<std::string> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("victim/pictures"))) {
    pictures.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(pictures, std::vector<std::string>{"own.jpg"});
  EXPECT_EQ(ReadFile(dir_.File("victim/pictures/own.jpg")), "own picture");
  EXPECT_EQ(OfferRequests(*sandbox_), 0u);

  // The package's folder may be a link: only the last part of a path is looked at.
  std::filesystem::remove_all(dir_.File("out"));
  std::filesystem::create_directory(dir_.File("real-out"));
  std::filesystem::create_directory_symlink(dir_.File("real-out"), dir_.File("out"));
  CliProcess cli(RunArgs(), dir_);
  EXPECT_EQ(cli.Wait(), 0) << cli.Err();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("real-out/pkg.csv")));
  EXPECT_FALSE(std::filesystem::is_empty(dir_.File("real-out/pkg")));
}

// collect writes the list back whole: a FIFO or a device named by --list is refused before
// anything is read or collected, and stays what it is.
TEST_F(RunCommandTest, CollectRefusesAListThatIsNotARegularFile) {
  StartSandbox();
  ASSERT_EQ(::mkfifo(dir_.File("fifo.txt").c_str(), 0644), 0);
  const bool device = ::mknod(dir_.File("null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const std::string name : {"fifo.txt", "null.txt"}) {
    SCOPED_TRACE(name);
    if (name == "null.txt" && !device) continue;
    const std::string list = dir_.File(name);
    CliProcess cli({"--options", Options(), "collect", "--mode", "shop", "--address",
                    sandbox_->HostUrl("shop3.localhost") + "/", "--list", list},
                   dir_);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(20)), 1);
    EXPECT_TRUE(cli.Err().starts_with("宝贝列表未能写入文件：" + list + "（")) << cli.Err();
    EXPECT_EQ(cli.Out(), "");
    EXPECT_EQ(std::filesystem::symlink_status(list).type(),
              name == "fifo.txt" ? std::filesystem::file_type::fifo
                                 : std::filesystem::file_type::character);
  }
  EXPECT_TRUE(sandbox_->Requests().empty());
}

// An existing list file from which not one row can be read is left as it was: nothing is
// collected, the message says why, the exit code is 1.
TEST_F(RunCommandTest, CollectLeavesAFileWithoutRowsUntouched) {
  StartSandbox();
  std::string random(1 << 20, '\0');
  std::mt19937 generator(9);
  for (char& c : random) c = static_cast<char>(generator());
  std::size_t randomSkipped = 0;
  std::size_t randomEmpty = 0;
  ASSERT_TRUE(items::RowsOfListFileText(random, &randomSkipped, &randomEmpty).empty());
  const std::size_t randomLines = randomSkipped - randomEmpty;
  const struct {
    const char* what;
    std::string bytes;
    std::size_t unreadable;
  } cases[] = {
      {"three note lines", "my shop\r\nnotes for later\r\nonly||three||cells\r\n", 3},
      {"1 MB of random bytes", random, randomLines},
      {"a 50 MB single line", std::string(50 << 20, 'x'), 1},
  };
  // A product whose page names its ID, so that collecting it gives one row.
  std::string id;
  for (const sandbox::Offer& offer : sandbox::TheCatalogue().offers) {
    if (offer.productPage == sandbox::ProductPageVariant::kPlain) {
      id = offer.offerId;
      break;
    }
  }
  ASSERT_FALSE(id.empty());
  const std::string address =
      sandbox_->HostUrl(std::string(sandbox::kProductHost)) + "/offer/" + id + ".html";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(List(), c.bytes);
    CliProcess cli({"--options", Options(), "collect", "--mode", "single", "--address", address,
                    "--list", List()},
                   dir_);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Err(), "宝贝列表文件中没有宝贝：" + List() + "（" + std::to_string(c.unreadable) +
                             " 行无法读取）\n文件保持原样，没有采集。\n");
    EXPECT_EQ(cli.Out(), "");
    EXPECT_TRUE(ReadFile(List()) == c.bytes);
  }
  EXPECT_TRUE(sandbox_->Requests().empty());

  // Some lines skipped: the rows are kept and the collected one added; stderr says how many.
  WriteFile(List(), "note\r\nold||1||2.00||http://x.test/1\r\n\r\nanother note\r\n");
  CliProcess cli({"--options", Options(), "collect", "--mode", "single", "--address", address,
                  "--list", List()},
                 dir_);
  EXPECT_EQ(cli.Wait(), 0);
  EXPECT_EQ(cli.Err(), "宝贝列表文件中 2 行无法读取，已跳过：" + List() + "\n");
  items::ItemList list;
  ASSERT_TRUE(items::ImportList(list, List()).ok());
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Row(0).id, "1");
  EXPECT_EQ(list.Row(1).id, id);
}

// Ctrl-C while the key list is still loading (before the run exists) ends the command with its
// exit code, not by the signal.
TEST_F(RunCommandTest, CtrlCBeforeTheRunEndsWithItsExitCode) {
  StartSandbox({"--stall", "/logo.xml"});
  WriteOptions(sandbox_->BaseUrl(), "127.0.0.1:" + std::to_string(sandbox_->Port()),
               "[NET]\r\ntimeout_seconds=60\r\n");
  WriteFile(List(), ListText(ShopIds(1)));
  CliProcess cli(RunArgs(), dir_);
  // The key-list request has reached the sandbox, which holds it.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    for (const testsupport::LoggedRequest& request : sandbox_->Requests()) {
      if (request.target.starts_with("/logo.xml")) return true;
    }
    return false;
  }));
  cli.Interrupt();
  EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 130);
  EXPECT_FALSE(cli.KilledBySignal());
  EXPECT_FALSE(std::filesystem::exists(Package()));
}

TEST_F(RunCommandTest, CtrlCStopsTheRunWithoutAPackage) {
  StartSandbox({"--latency-ms", "100"});
  std::filesystem::create_directory(dir_.File("out"));
  WriteFile(List(), ListText(ShopIds(200)));
  CliProcess cli(RunArgs(), dir_);
  ASSERT_TRUE(RunUnderWay(cli));
  cli.Interrupt();
  EXPECT_EQ(cli.Wait(), 130);
  EXPECT_FALSE(std::filesystem::exists(Package()));
  EXPECT_EQ(cli.Out().find("文件写"), std::string::npos);
}

TEST_F(RunCommandTest, OneCtrlCDuringStalledRequestsEndsWithoutWaitingForTheTimeOut) {
  // Product requests are never answered and the time-out is 90 s; one Ctrl-C cancels them, so the
  // command ends within moments (the limit is a margin for a loaded machine, far below 90 s).
  StartSandbox({"--stall", "/openapi/"});
  WriteOptions(sandbox_->BaseUrl(), "127.0.0.1:" + std::to_string(sandbox_->Port()),
               "[NET]\r\ntimeout_seconds=90\r\n");
  std::filesystem::create_directory(dir_.File("out"));
  WriteFile(List(), ListText(ShopIds(5)));
  CliProcess cli(RunArgs(), dir_);
  ASSERT_TRUE(RunUnderWay(cli));
  // A product request is held at the sandbox.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    for (const testsupport::LoggedRequest& request : sandbox_->Requests()) {
      if (request.target.starts_with("/openapi/")) return true;
    }
    return false;
  }));
  cli.Interrupt();
  EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 130);
  EXPECT_FALSE(std::filesystem::exists(Package()));
  EXPECT_EQ(cli.Out().find("文件写"), std::string::npos);
}

// A title from the list file reaches the terminal without its control characters: no escape
// sequence that sets the terminal's title, and no bell.
TEST_F(RunCommandTest, ATitleIsPrintedWithoutItsControlCharacters) {
  StartSandbox();
  std::filesystem::create_directory(dir_.File("out"));
  const std::string id = ShopIds(1)[0];
  WriteFile(List(), base::Utf8ToGbk("标题\x1b]0;x\x07尾\x7f||" + id +
                                    "||1.00||http://detail.localhost/offer/" + id + ".html\r\n"));
  CliProcess cli(RunArgs(), dir_);
  ASSERT_EQ(cli.Wait(), 0) << cli.Err();
  const std::string out = cli.Out();
  EXPECT_NE(out.find("标题]0;x尾\n"), std::string::npos) << out;
  for (const char control : {'\x1b', '\x07', '\x7f', '\r'}) {
    EXPECT_EQ(out.find(control), std::string::npos) << static_cast<int>(control);
  }
}

// The wait status of the child `pid`.
int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A child of the test with the largest core size allowed, in `folder`, its stdout and stderr into
// `output`: it runs quillark-cli with `args`, or with none it stays a copy of the test and ends
// itself with SIGQUIT.
pid_t StartWithCoreDumps(const std::vector<std::string>& args, const std::string& folder,
                         const std::string& output) {
  std::vector<std::string> all = args;
  all.insert(all.begin(), QUILLARK_CLI_PATH);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_CORE, &limit) != 0 || chdir(folder.c_str()) != 0) _exit(126);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
  if (args.empty()) {
    raise(SIGQUIT);
    _exit(125);  // the signal is ignored here
  }
  execv(QUILLARK_CLI_PATH, argv.data());
  _exit(127);
}

// A run holds its keys in memory: a core dump of it would hold the secrets. Killed by a signal
// whose default is a core dump, it leaves none.
TEST_F(RunCommandTest, AKilledRunLeavesNoCoreDump) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
  if (limit.rlim_max == 0) GTEST_SKIP() << "core dumps are not allowed here";
  // First whether this system writes a core dump of a process that may be dumped.
  std::filesystem::create_directory(dir_.File("control"));
  const int control =
      WaitStatus(StartWithCoreDumps({}, dir_.File("control"), dir_.File("control.out")));
  if (!WIFSIGNALED(control) || !WCOREDUMP(control)) {
    GTEST_SKIP() << "this system writes no core dumps (see /proc/sys/kernel/core_pattern)";
  }

  StartSandbox({"--stall", "/openapi/"});
  WriteOptions(sandbox_->BaseUrl(), "127.0.0.1:" + std::to_string(sandbox_->Port()),
               "[NET]\r\ntimeout_seconds=90\r\n");
  std::filesystem::create_directory(dir_.File("out"));
  std::filesystem::create_directory(dir_.File("cores"));
  WriteFile(List(), ListText(ShopIds(5)));
  const std::string output = dir_.File("run.out");
  const pid_t run = StartWithCoreDumps(RunArgs(), dir_.File("cores"), output);
  ASSERT_GT(run, 0);
  // The pool has been loaded and the workers are fetching.
  const bool underWay = testsupport::WaitUntil(
      [&] { return ReadFile(output).find("开始下载") != std::string::npos; });
  kill(run, SIGQUIT);
  const int status = WaitStatus(run);
  ASSERT_TRUE(underWay) << ReadFile(output);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("cores")));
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
