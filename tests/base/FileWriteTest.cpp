#include "base/FileWrite.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "base/AppendFile.h"
#include "base/ChildProcess.h"
#include "base/Files.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"
#include "support/TestSystem.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FileWriteTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return temp_.File(name); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testsupport::TempDir temp_;
};

#ifndef _WIN32

// The package, the list file and the options file are all written through ReplaceFileWhole: what
// stands at the path and is not a regular file must stay as it is, and the write must fail.
TEST_F(FileWriteTest, OnlyARegularFileOrNothingIsReplaced) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> make;  // false: cannot be made here, skipped
    fs::file_type type;                                 // what must stand there afterwards
    int error;                                          // of both calls
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       fs::file_type::fifo, ENOTSUP},
      {"character device",
       [](const std::string& p) {
         // The node of /dev/null, made here (only where the user may make device nodes).
         return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       fs::file_type::character, ENOTSUP},
      {"socket",
       [](const std::string& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (p.size() >= sizeof address.sun_path) return false;
         p.copy(address.sun_path, p.size());
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
       },
       fs::file_type::socket, ENOTSUP},
      {"link to a FIFO",
       [this](const std::string& p) {
         return ::mkfifo(PathOf("fifo-target").c_str(), 0644) == 0 &&
                ::symlink(PathOf("fifo-target").c_str(), p.c_str()) == 0;
       },
       fs::file_type::symlink, ENOTSUP},
      {"folder", [](const std::string& p) { return fs::create_directory(p); },
       fs::file_type::directory, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("target");
    fs::remove_all(path);
    fs::remove_all(PathOf("fifo-target"));
    if (!c.make(path)) {
      std::printf("skipped: %s cannot be made here\n", c.what);
      continue;
    }
    EXPECT_EQ(CheckReplaceable(path), c.error);
    EXPECT_EQ(ReplaceFileWhole(path, "bytes"), c.error);
    EXPECT_EQ(ReplaceFileQuickly(path, "bytes"), c.error);
    EXPECT_EQ(fs::symlink_status(path).type(), c.type);
    if (c.type == fs::file_type::symlink) {
      EXPECT_TRUE(fs::is_fifo(PathOf("fifo-target")));
    }
    // Nothing is left beside it.
    for (const std::string& name : Names()) EXPECT_EQ(name.find(".part"), std::string::npos);
  }

  // A regular file and a missing one are written.
  for (const char* name : {"regular", "missing"}) {
    const std::string path = PathOf(name);
    if (std::string(name) == "regular") Write(path, "old");
    EXPECT_EQ(CheckReplaceable(path), 0) << name;
    EXPECT_EQ(ReplaceFileWhole(path, "new"), 0) << name;
    EXPECT_EQ(Read(path), "new") << name;
  }
  // A folder that is missing is no error before the write; a file in the way of one is.
  EXPECT_EQ(CheckReplaceable(PathOf("no-folder/file")), 0);
  EXPECT_EQ(CheckReplaceable(PathOf("regular/file")), ENOTDIR);
  EXPECT_EQ(CheckReplaceable(PathOf("folder/")), EISDIR);
}

// A run's files and the key file may lie in a folder that others can write to: a link planted at
// the path is refused when the caller asks (ELOOP), whatever it points to, and nothing is written
// through it. A link in the folder part of the path is followed.
TEST_F(FileWriteTest, ALinkAsTheLastPartIsRefusedWhenAsked) {
  ASSERT_TRUE(fs::create_directory(PathOf("victim")));
  Write(PathOf("victim/precious.txt"), "precious");
  const struct {
    const char* what;
    std::string target;
  } links[] = {
      {"a link to a file", PathOf("victim/precious.txt")},
      {"a link to nothing", PathOf("victim/new.txt")},
      {"a link to a folder", PathOf("victim")},
  };
  const ReplaceOptions refuse{.link = LastLink::kRefuse};
  const std::string link = PathOf("link");
  for (const auto& l : links) {
    SCOPED_TRACE(l.what);
    fs::create_symlink(l.target, link);
    EXPECT_EQ(CheckReplaceable(link, LastLink::kRefuse), ELOOP);
    EXPECT_EQ(ReplaceFileWhole(link, "bytes", refuse), ELOOP);
    EXPECT_EQ(ReplaceFileQuickly(link, "bytes", refuse), ELOOP);
    AppendFile journal;
    EXPECT_EQ(journal.Open(link), ELOOP);
    EXPECT_FALSE(journal.IsOpen());
    EXPECT_FALSE(CreateOneDirectory(link));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(fs::read_symlink(link), l.target);
    fs::remove(link);
    EXPECT_EQ(Names(), std::set<std::string>{"victim"});
  }
  EXPECT_EQ(Read(PathOf("victim/precious.txt")), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("victim")), {}), 1);

  // Through a folder that is a link, files and folders are made.
  fs::create_directory_symlink(PathOf("victim"), PathOf("folder-link"));
  EXPECT_FALSE(IsLink(PathOf("folder-link/made.txt")));
  EXPECT_EQ(CheckReplaceable(PathOf("folder-link/made.txt"), LastLink::kRefuse), 0);
  EXPECT_EQ(ReplaceFileWhole(PathOf("folder-link/made.txt"), "made", refuse), 0);
  EXPECT_EQ(Read(PathOf("victim/made.txt")), "made");
  AppendFile journal;
  EXPECT_EQ(journal.Open(PathOf("folder-link/made.txt")), 0);
  EXPECT_EQ(journal.Write(" and more"), 0);
  EXPECT_EQ(journal.Close(), 0);
  EXPECT_EQ(Read(PathOf("victim/made.txt")), "made and more");
  EXPECT_TRUE(CreateOneDirectory(PathOf("folder-link/pictures")));
  EXPECT_TRUE(fs::is_directory(PathOf("victim/pictures")));
}

// The key file is written with mode 0600 whatever the umask and whatever mode the file it
// replaces had; without a mode a replaced file keeps its own.
TEST_F(FileWriteTest, AGivenModeHoldsWhateverTheUmask) {
  auto modeOf = [](const std::string& path) { return fs::status(path).permissions(); };
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    const std::string path = PathOf("keys" + std::to_string(mask));
    EXPECT_EQ(ReplaceFileWhole(path, "one", {.mode = 0600}), 0);
    EXPECT_EQ(modeOf(path), ownerOnly);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReplaceFileWhole(path, "two", {.mode = 0600}), 0);
    EXPECT_EQ(modeOf(path), ownerOnly);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(ReplaceFileQuickly(path, "three"), 0);
    EXPECT_EQ(modeOf(path), ownerOnly | fs::perms::group_read);
    EXPECT_EQ(Read(path), "three");
  }
  ::umask(saved);
}

#else
// On Windows the same refusals: folders, devices, and names that Windows keeps for its devices
// (the write would go to the device instead of a file).
TEST_F(FileWriteTest, OnlyARegularFileOrNothingIsReplaced) {
  ASSERT_TRUE(fs::create_directory(PathOf("folder")));
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {PathOf("folder"), EISDIR},
      {PathOf("folder") + "\\", EISDIR},
      {PathOf("NUL"), ENOTSUP},
      {PathOf("con.txt"), ENOTSUP},
      {PathOf("COM1"), ENOTSUP},
      {PathOf("lpt9.csv"), ENOTSUP},
      {PathOf("AUX .csv"), ENOTSUP},
      {"\\\\.\\NUL", ENOTSUP},
      {PathOf(std::string("a\0b", 3)), EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckReplaceable(c.path), c.error);
    EXPECT_EQ(ReplaceFileWhole(c.path, "bytes"), c.error);
    EXPECT_EQ(ReplaceFileQuickly(c.path, "bytes"), c.error);
  }
  EXPECT_TRUE(fs::is_directory(PathOf("folder")));
  EXPECT_EQ(Names(), std::set<std::string>{"folder"});

  for (const char* name : {"regular", "missing", "console.txt", "COM10", "nul-file"}) {
    const std::string path = PathOf(name);
    if (std::string(name) == "regular") Write(path, "old");
    EXPECT_EQ(CheckReplaceable(path), 0) << name;
    EXPECT_EQ(ReplaceFileWhole(path, "new"), 0) << name;
    EXPECT_EQ(Read(path), "new") << name;
  }
  EXPECT_EQ(CheckReplaceable(PathOf("no-folder\\file")), 0);
  EXPECT_EQ(CheckReplaceable(PathOf("regular\\file")), ENOTDIR);
}
#endif

// Paths beyond the old limit of 260 characters, with Chinese folder names: written, replaced and
// read back like any other.
TEST_F(FileWriteTest, LongPathsAreWrittenAndRead) {
  const std::string segment = "很长的文件夹名称-long-folder-name-0123456789";
  for (const std::size_t depth : {1u, 4u, 8u}) {
    std::string folder = temp_.Path();
    for (std::size_t i = 0; i < depth; ++i) folder += kPathSeparator + segment;
    const std::string path = folder + kPathSeparator + "包裹.csv";
    SCOPED_TRACE(path.size());
    ASSERT_TRUE(CreateDirectories(folder));
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_EQ(ReplaceFileWhole(path, "first"), 0);
    EXPECT_EQ(ReplaceFileQuickly(path, "second"), 0);
    std::string bytes;
    EXPECT_EQ(ReadFileBytes(path, bytes), 0);
    EXPECT_EQ(bytes, "second");
    EXPECT_TRUE(PathExists(path));
  }
}

// A new file is made in place; whatever stands at the path already is left as it is.
TEST_F(FileWriteTest, NewFileIsWrittenOnlyWhereNothingStands) {
  EXPECT_EQ(WriteNewFile(PathOf("new"), "bytes"), 0);
  EXPECT_EQ(Read(PathOf("new")), "bytes");
  EXPECT_EQ(WriteNewFile(PathOf("empty"), ""), 0);
  EXPECT_TRUE(PathExists(PathOf("empty")));

  Write(PathOf("old"), "old");
  EXPECT_EQ(WriteNewFile(PathOf("old"), "new"), EEXIST);
  EXPECT_EQ(Read(PathOf("old")), "old");
  ASSERT_TRUE(fs::create_directory(PathOf("folder")));
  EXPECT_NE(WriteNewFile(PathOf("folder"), "new"), 0);
  EXPECT_TRUE(fs::is_directory(PathOf("folder")));
  EXPECT_NE(WriteNewFile(PathOf("no-folder") + kPathSeparator + "file", "new"), 0);
  EXPECT_EQ(WriteNewFile(PathOf(std::string("a\0b", 3)), "new"), EINVAL);
#ifdef _WIN32
  EXPECT_EQ(WriteNewFile(PathOf("NUL"), "new"), ENOTSUP);
  EXPECT_EQ(WriteNewFile(PathOf("com1.tbi"), "new"), ENOTSUP);
#else
  // A link, even one to nothing, is not followed.
  fs::create_symlink(PathOf("nowhere"), PathOf("link"));
  EXPECT_EQ(WriteNewFile(PathOf("link"), "new"), EEXIST);
  EXPECT_FALSE(fs::exists(PathOf("nowhere")));
  fs::remove(PathOf("link"));
#endif
  EXPECT_EQ(Names(), (std::set<std::string>{"new", "empty", "old", "folder"}));
}

// A process id that no process has: a child that has ended and been waited for.
std::string EndedProcessId() {
#ifdef _WIN32
  base::ChildProcess child({"cmd.exe", "/c", "exit 0"}, {});
  child.WaitFor(std::chrono::minutes(1));
  return std::to_string(child.ProcessId());
#else
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::to_string(child);
#endif
}

std::string OwnProcessId() {
#ifdef _WIN32
  return std::to_string(GetCurrentProcessId());
#else
  return std::to_string(::getpid());
#endif
}

// A process that runs while the test does.
std::string RunningProcessId() {
#ifdef _WIN32
  // The offline sandbox serves until it is ended, with the test.
  static base::ChildProcess child({testsupport::SandboxExecutable(), "--port", "0"},
                                  {.endsWithParent = true});
  return std::to_string(child.ProcessId());
#else
  return std::to_string(::getppid());
#endif
}

TEST_F(FileWriteTest, TemporaryFileOfAKilledWriteIsRemovedByTheNextWrite) {
  const std::string target = PathOf("list.txt");
  Write(target, "old");
  const std::string dead = EndedProcessId();
  const std::string self = OwnProcessId();
  const std::string parent = RunningProcessId();
  const std::set<std::string> kept = {
      "list.txt.part" + self + "-7",    // a write of this process may be going on
      "list.txt.part" + parent + "-0",  // so may one of a running process
      "other.txt.part" + dead + "-0",   // another target's
      "list.txt.partial",               // not a temporary name
      "list.txt.part" + dead + "-x",    // not a temporary name
  };
  for (const std::string& name : kept) Write(PathOf(name), "keep");
  Write(PathOf("list.txt.part" + dead + "-0"), "cut off");
  Write(PathOf("list.txt.part" + dead + "-12"), "cut off");

  ASSERT_EQ(ReplaceFileWhole(target, "new"), 0);
  EXPECT_EQ(Read(target), "new");
  std::set<std::string> expected = kept;
  expected.insert("list.txt");
  EXPECT_EQ(Names(), expected);
}

}  // namespace
}  // namespace base
