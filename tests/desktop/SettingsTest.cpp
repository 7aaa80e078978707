/*
 * Covers how LoadSettings fills both a PlainSettingsForm and the Settings the run reads from one
 * GBK options file, and how SaveSettings writes the form's choices back, updates the settings and
 * leaves a message and title on the form. Saving keeps sections it does not own, creates the
 * options folder, and writes only the check boxes when no failure policy is chosen. Also checked
 * are address and timeout parsing, reading the file just once, and which options file each
 * platform chooses.
 */
#include "desktop/Settings.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/CodePage.h"
#include "desktop/IniFile.h"
#include "support/TempDir.h"
#include "support/TestSystem.h"
#include "support/WaitUntil.h"

namespace desktop {
namespace {

using base::Gbk;
using testsupport::TempDir;
using testsupport::WriteBytes;

class SettingsTest : public ::testing::Test {
 protected:
  // The options folder does not exist until WriteOptions or a save creates it.
  std::string OptionsPath() const { return dir_.File("options/options.ini"); }
  // The tests write their text as UTF-8, and it is stored as GBK because that is the encoding the
  // options file is read in.
  void WriteOptions(const std::string& utf8Text) {
    std::filesystem::create_directories(dir_.File("options"));
    WriteBytes(OptionsPath(), Gbk(utf8Text));
  }

  TempDir dir_;
  PlainSettingsForm form_;
  Settings settings_;
};

TEST_F(SettingsTest, FirstStartWithoutOptionsFile) {
  // It is set beforehand to show that loading with no file turns it off again. Without a file the
  // defaults are no downloads, entry 2, policy 3 and format 5.
  form_.taobaoOnlyEnabled = true;
  LoadSettings(OptionsPath(), form_, settings_);
  EXPECT_FALSE(form_.downloadPictures);
  EXPECT_FALSE(form_.taobaoOnly);
  EXPECT_FALSE(form_.taobaoOnlyEnabled);
  EXPECT_EQ(form_.failureEntry, 2);
  EXPECT_EQ(settings_.pictureFailurePolicy, 3);
  EXPECT_FALSE(form_.businessAssistant);
  EXPECT_EQ(settings_.packageFormat, 5);
  EXPECT_EQ(settings_.Format(), run::PackageFormat::TaobaoAssistant);
  EXPECT_EQ(settings_.timeoutSeconds, 90);
  EXPECT_EQ(settings_.addresses.openApiHost, net::Addresses().openApiHost);
}

TEST_F(SettingsTest, LoadReadsEveryChoice) {
  struct Case {
    const char* file;
    bool download, taobaoOnly, taobaoOnlyEnabled;
    int entry, policy;  // the form's entry starts at -1 and the policy at 0
    bool business;
    int format;
  };
  // The entry is the policy minus one for fall values 1 to 3. An empty fall keeps policy 3, while
  // fall=4 clears both to -1 and 0. Only the exact value 真 turns a box on, and "true" does not.
  // taobao_only is read even when downloads are off, but it is enabled only when they are on. Only
  // type=4 selects the business assistant, and "04" falls back to 5.
  const Case cases[] = {
      {"[DL_PIC]\ndownload=真\n", true, false, true, 2, 3, false, 5},
      {"[DL_PIC]\ndownload=假\ntaobao_only=真\n", false, true, false, 2, 3, false, 5},
      {"[DL_PIC]\ndownload=true\n", false, false, false, 2, 3, false, 5},
      {"[DL_PIC]\nfall=\n", false, false, false, 2, 3, false, 5},
      {"[DL_PIC]\nfall=1\n", false, false, false, 0, 1, false, 5},
      {"[DL_PIC]\nfall=2\n", false, false, false, 1, 2, false, 5},
      {"[DL_PIC]\nfall=3\n", false, false, false, 2, 3, false, 5},
      {"[DL_PIC]\nfall=4\n", false, false, false, -1, 0, false, 5},
      {"[SAVE]\ntype=4\n", false, false, false, 2, 3, true, 4},
      {"[SAVE]\ntype=04\n", false, false, false, 2, 3, false, 5},
      {"[SAVE]\ntype=5\n", false, false, false, 2, 3, false, 5},
  };
  // Every case starts from a fresh form and settings, and WriteOptions replaces the whole file.
  for (const Case& c : cases) {
    PlainSettingsForm form;
    Settings settings;
    WriteOptions(c.file);
    LoadSettings(OptionsPath(), form, settings);
    SCOPED_TRACE(c.file);
    EXPECT_EQ(form.downloadPictures, c.download);
    EXPECT_EQ(settings.downloadPictures, c.download);
    EXPECT_EQ(form.taobaoOnly, c.taobaoOnly);
    EXPECT_EQ(settings.taobaoOnly, c.taobaoOnly);
    EXPECT_EQ(form.taobaoOnlyEnabled, c.taobaoOnlyEnabled);
    EXPECT_EQ(form.failureEntry, c.entry);
    EXPECT_EQ(settings.pictureFailurePolicy, c.policy);
    EXPECT_EQ(form.businessAssistant, c.business);
    EXPECT_EQ(settings.packageFormat, c.format);
  }
}

TEST_F(SettingsTest, SaveCreatesTheOptionsFolderAndWritesEveryChoice) {
  form_.downloadPictures = true;
  form_.taobaoOnly = false;
  form_.failureEntry = 1;
  form_.businessAssistant = true;
  // Entry 1 saves policy 2 and writes fall=2. The business assistant saves format 4. The options
  // folder is created on the way.
  EXPECT_TRUE(SaveSettings(OptionsPath(), form_, settings_));
  EXPECT_EQ(form_.lastMessage, Gbk("已经保存！"));
  EXPECT_EQ(form_.lastTitle, Gbk("提示"));
  EXPECT_EQ(settings_.pictureFailurePolicy, 2);
  EXPECT_EQ(settings_.packageFormat, 4);

  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "download"), Gbk("真"));
  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "taobao_only"), Gbk("假"));
  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "fall"), "2");
  EXPECT_EQ(ReadIniValue(OptionsPath(), "SAVE", "type"), "4");

  PlainSettingsForm reloaded;
  Settings reloadedSettings;
  LoadSettings(OptionsPath(), reloaded, reloadedSettings);
  EXPECT_TRUE(reloaded.downloadPictures);
  EXPECT_EQ(reloaded.failureEntry, 1);
  EXPECT_TRUE(reloaded.businessAssistant);
}

TEST_F(SettingsTest, SaveKeepsTheOtherSections) {
  WriteOptions("[ADDRESS]\nopen_api_host=10.0.0.1:80\n[NET]\ntimeout_seconds=7\n");
  form_.failureEntry = 0;
  // Entry 0 writes fall=1. The ADDRESS and NET sections must survive the save untouched.
  ASSERT_TRUE(SaveSettings(OptionsPath(), form_, settings_));
  EXPECT_EQ(ReadIniValue(OptionsPath(), "ADDRESS", "open_api_host"), "10.0.0.1:80");
  EXPECT_EQ(ReadIniValue(OptionsPath(), "NET", "timeout_seconds"), "7");
  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "fall"), "1");
}

TEST_F(SettingsTest, SaveWithoutPolicyWritesOnlyTheCheckBoxes) {
  settings_.pictureFailurePolicy = 2;
  settings_.packageFormat = 4;
  form_.downloadPictures = true;
  form_.taobaoOnly = true;
  form_.failureEntry = -1;
  form_.businessAssistant = false;
  // With no entry chosen the save fails and a different title is shown. The check boxes are still
  // written, but fall and type are not, and the settings keep their earlier policy and format.
  EXPECT_FALSE(SaveSettings(OptionsPath(), form_, settings_));
  EXPECT_EQ(form_.lastMessage, Gbk("请设置图片下载失败处理方式"));
  EXPECT_EQ(form_.lastTitle, Gbk("信息："));
  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "download"), Gbk("真"));
  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "taobao_only"), Gbk("真"));
  EXPECT_EQ(ReadIniValue(OptionsPath(), "DL_PIC", "fall"), "");
  EXPECT_EQ(ReadIniValue(OptionsPath(), "SAVE", "type"), "");
  EXPECT_EQ(settings_.pictureFailurePolicy, 2);
  EXPECT_EQ(settings_.packageFormat, 4);
}

TEST_F(SettingsTest, FailedWriteIsReportedInsteadOfSaved) {
  // The options folder cannot be made where a plain file stands.
  WriteBytes(dir_.File("options"), "not a folder");
  form_.failureEntry = 2;
  EXPECT_FALSE(SaveSettings(OptionsPath(), form_, settings_));
  EXPECT_EQ(form_.lastMessage, Gbk("配置保存失败！"));
  EXPECT_EQ(form_.lastTitle, Gbk("提示"));
}

TEST_F(SettingsTest, AddressesAndTimeOut) {
  WriteOptions(
      "[ADDRESS]\n"
      "config_server=http://127.0.0.2:9000\n"
      "open_api_host=127.0.0.2:9000\n"
      "detail_hosts= a.example , b.example,,c.example\n"
      "sample_shop=\n"
      "[NET]\n"
      "timeout_seconds=3\n");
  LoadSettings(OptionsPath(), form_, settings_);
  const net::Addresses defaults;
  EXPECT_EQ(settings_.addresses.configServer, "http://127.0.0.2:9000");
  EXPECT_EQ(settings_.addresses.openApiHost, "127.0.0.2:9000");
  // The list is split on commas, each item is trimmed and empty items are dropped. An empty
  // sample_shop and a missing help_page both keep their defaults.
  EXPECT_EQ(settings_.addresses.detailHosts,
            (std::vector<std::string>{"a.example", "b.example", "c.example"}));
  EXPECT_EQ(settings_.addresses.sampleShop, defaults.sampleShop);
  EXPECT_EQ(settings_.addresses.helpPage, defaults.helpPage);
  EXPECT_EQ(settings_.timeoutSeconds, 3);
}

#ifndef _WIN32
// One reading of the file serves every key. Here the options file is a FIFO that gives its whole
// text on the first opening and a text without any of the keys on every later one, as a file
// replaced while the settings load would: every value must come from the first text.
TEST_F(SettingsTest, LoadReadsTheFileOnce) {
  std::filesystem::create_directories(dir_.File("options"));
  // A FIFO holds no text of its own; each reader gets whatever the writer thread sends after that
  // reader opens it.
  ASSERT_EQ(::mkfifo(OptionsPath().c_str(), 0644), 0);
  const std::string first =
      Gbk("[DL_PIC]\r\ndownload=真\r\ntaobao_only=真\r\nfall=1\r\n[SAVE]\r\ntype=4\r\n"
          "[ADDRESS]\r\nconfig_server=http://127.0.0.2:9000\r\ndetail_hosts=a.example\r\n"
          "[NET]\r\ntimeout_seconds=7\r\n");
  const std::string later = "[OTHER]\r\n";
  std::atomic<bool> done{false};
  int openings = 0;
  std::thread writer([&] {
    for (;;) {
      // A blocking open for writing waits until a reader opens the FIFO. The test later opens it
      // once itself to release this wait.
      const int fd = ::open(OptionsPath().c_str(), O_WRONLY);  // waits for a reader
      if (fd < 0 || done) {
        if (fd >= 0) ::close(fd);
        return;
      }
      // openings counts every reader served. Only the first gets the full text.
      const std::string& text = openings++ == 0 ? first : later;
      EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
      // Until that reader has closed its end, opening for writing would find it again.
      testsupport::WaitUntil([&] {
        // A non-blocking open for writing fails while no reader has the FIFO open, which ends the
        // wait for the next opening.
        const int probe = ::open(OptionsPath().c_str(), O_WRONLY | O_NONBLOCK);
        if (probe < 0) return true;
        ::close(probe);
        return done.load();
      });
      if (done) return;
    }
  });
  LoadSettings(OptionsPath(), form_, settings_);
  // done is set before the waking open, so the writer returns as soon as its open or probe
  // succeeds.
  done = true;
  // A non-blocking open for reading succeeds without a writer and releases the writer's blocking
  // open.
  const int wake = ::open(OptionsPath().c_str(), O_RDONLY | O_NONBLOCK);  // ends the writer's wait
  writer.join();
  ::close(wake);

  // One opening shows the load read the file once, and every value below comes from the first
  // text.
  EXPECT_EQ(openings, 1);
  EXPECT_TRUE(form_.downloadPictures);
  EXPECT_TRUE(form_.taobaoOnly);
  EXPECT_EQ(settings_.pictureFailurePolicy, 1);
  EXPECT_EQ(settings_.packageFormat, 4);
  EXPECT_EQ(settings_.addresses.configServer, "http://127.0.0.2:9000");
  EXPECT_EQ(settings_.addresses.detailHosts, std::vector<std::string>{"a.example"});
  EXPECT_EQ(settings_.timeoutSeconds, 7);
}

#endif  // FIFOs are a Linux matter

TEST_F(SettingsTest, UnusableTimeOutFallsBackToNinetySeconds) {
  // An empty, zero, negative or non-numeric timeout all give 90 seconds.
  for (const char* value : {"", "0", "-5", "abc"}) {
    WriteOptions(std::string("[NET]\ntimeout_seconds=") + value + "\n");
    EXPECT_EQ(ReadTimeoutSeconds(OptionsPath()), 90) << value;
  }
}

using testsupport::ScopedEnv;

#ifdef _WIN32
TEST_F(SettingsTest, WhichOptionsFileIsRead) {
  // The user's options file lies under APPDATA, here pointed at the temporary folder.
  ScopedEnv appData("APPDATA", dir_.File("Roaming").c_str());
  EXPECT_EQ(UserOptionsPath(), dir_.File("Roaming") + "\\Quillark\\options.ini");

  // Without a portable copy beside the program the user's own file is read; saving makes its
  // folder.
  ASSERT_FALSE(std::filesystem::exists(PortableOptionsPath()));
  EXPECT_EQ(PortableOptionsPath(), ProgramDirectory() + "\\options\\options.ini");
  EXPECT_EQ(DefaultOptionsPath(), UserOptionsPath());
  // A failure policy is chosen so that the save succeeds and writes the file.
  form_.SelectFailurePolicyEntry(1);
  EXPECT_TRUE(SaveSettings(DefaultOptionsPath(), form_, settings_));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("Roaming\\Quillark\\options.ini")));

  // A portable copy beside the program wins.
  std::filesystem::create_directories(std::filesystem::path(PortableOptionsPath()).parent_path());
  testsupport::WriteBytes(PortableOptionsPath(), "[NET]\ntimeout_seconds=7\n");
  EXPECT_EQ(DefaultOptionsPath(), PortableOptionsPath());
  // The portable copy is removed again so that it does not change which file later tests read.
  std::filesystem::remove_all(std::filesystem::path(PortableOptionsPath()).parent_path());
}
#else
TEST_F(SettingsTest, WhichOptionsFileIsRead) {
  const std::string home = dir_.File("home");
  ScopedEnv homeEnv("HOME", home.c_str());
  struct Case {
    const char* configHome;  // null: unset
    std::string expected;
  };
  // An unset, empty or relative XDG_CONFIG_HOME falls back to HOME/.config. Only an absolute path
  // is used as given.
  const std::vector<Case> cases = {
      {nullptr, home + "/.config/quillark/options.ini"},
      {"", home + "/.config/quillark/options.ini"},
      {"relative/config", home + "/.config/quillark/options.ini"},
      {"/srv/config", "/srv/config/quillark/options.ini"},
  };
  for (const Case& c : cases) {
    ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(UserOptionsPath(), c.expected) << (c.configHome ? c.configHome : "(unset)");
  }

  // Without a portable copy beside the program the user's own file is read; saving makes its
  // folder.
  ScopedEnv config("XDG_CONFIG_HOME", dir_.File("config").c_str());
  ASSERT_FALSE(std::filesystem::exists(PortableOptionsPath()));
  EXPECT_EQ(DefaultOptionsPath(), dir_.File("config/quillark/options.ini"));
  // A failure policy is chosen so that the save succeeds and creates the user's folder.
  form_.SelectFailurePolicyEntry(1);
  EXPECT_TRUE(SaveSettings(DefaultOptionsPath(), form_, settings_));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("config/quillark/options.ini")));

  // A portable copy beside the program wins.
  std::filesystem::create_directories(std::filesystem::path(PortableOptionsPath()).parent_path());
  testsupport::WriteBytes(PortableOptionsPath(), "[NET]\ntimeout_seconds=7\n");
  EXPECT_EQ(DefaultOptionsPath(), PortableOptionsPath());
  // The portable copy beside the program is removed so that later tests read the user's file
  // again.
  std::filesystem::remove_all(std::filesystem::path(PortableOptionsPath()).parent_path());
}
#endif

}  // namespace
}  // namespace desktop
