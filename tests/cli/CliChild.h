#pragma once
// quillark-cli as a child process with stdout and stderr going to files, for the journal, resume
// and skip-known tests.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "sandbox/Catalogue.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace clitest {

class CliChild {
 public:
  // `inPath`: a file for stdin (empty: the test's own stdin).
  CliChild(const std::vector<std::string>& args, const std::string& outPath,
           const std::string& errPath, const std::string& inPath = "")
      : out_(outPath), err_(errPath) {
    std::vector<std::string> all = {QUILLARK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!inPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    if (posix_spawn(&pid_, QUILLARK_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~CliChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  CliChild(const CliChild&) = delete;
  CliChild& operator=(const CliChild&) = delete;

  void Signal(int signal) const { kill(pid_, signal); }
  // The exit code (128 + the signal's number when one ended it), or -1 after the limit.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(300)) {
    int status = 0;
    if (!testsupport::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
      return -1;
    }
    exited_ = true;
    signaled_ = WIFSIGNALED(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Whether a signal ended the process (Wait gives 128 + its number then).
  bool KilledBySignal() const { return signaled_; }
  std::string Out() const { return testsupport::ReadBytes(out_); }
  std::string Err() const { return testsupport::ReadBytes(err_); }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool signaled_ = false;
};

// A list file (GBK) of the given offers of the catalogue.
inline std::string ListText(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) {
    const sandbox::Offer* offer = sandbox::TheCatalogue().FindOffer(id);
    text += offer->listTitle + "||" + id + "||" + offer->listPrice +
            "||http://detail.localhost/offer/" + id + ".html\r\n";
  }
  return base::Utf8ToGbk(text);
}

inline std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace clitest
