/*
 * Runs a test's child program on POSIX with fork and execv, sending its stdout back through a pipe
 * or its output streams into files. Impl keeps the pid, which drops to -1 once the child is
 * reaped, the pipe's read end, an optional drain thread and the cached exit code. WaitFor polls
 * waitpid and caches the result; Stop sends SIGTERM and falls back to Kill. The destructor stops
 * the child before joining the drain thread, because that thread reads until end-of-file.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/ChildProcess.h"

namespace testsupport {

struct ChildProcess::Impl {
  pid_t pid = -1;
  // Read end of the stdout pipe, or -1 when stdout is not piped.
  int output = -1;
  std::thread drain;
  std::optional<int> exitCode;
  // Keeps the pid after `pid` is reset to -1, so ProcessId still answers once the child has ended.
  long id = 0;
};

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Output& output)
    : impl_(std::make_unique<Impl>()) {
  // execv takes non-const char*, so argv points into these copies.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  if (output.pipeStdout && pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  // Taken before fork so the child can tell whether the parent had already gone before
  // PR_SET_PDEATHSIG took effect.
  const pid_t parent = getpid();
  impl_->pid = fork();
  if (impl_->pid < 0) throw std::runtime_error("cannot fork");
  impl_->id = impl_->pid;
  if (impl_->pid == 0) {
    // Only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
    if (getppid() != parent) _exit(127);
    if (output.pipeStdout) dup2(pipeFds[1], STDOUT_FILENO);
    if (!output.pipeStdout && !output.stdoutFile.empty()) {
      const int fd = open(output.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDOUT_FILENO);
    }
    if (!output.stderrFile.empty()) {
      const int fd = open(output.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (output.pipeStdout) {
    // Without closing the parent's write end, reads would never see end-of-file after the child
    // exits.
    close(pipeFds[1]);
    impl_->output = pipeFds[0];
  }
}

ChildProcess::~ChildProcess() {
  Stop();
  if (impl_->drain.joinable()) impl_->drain.join();
  if (impl_->output >= 0) close(impl_->output);
}

std::string ChildProcess::ReadFirstLine(std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (impl_->output >= 0 && line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watch{impl_->output, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    // An interrupted poll is retried with the time left recomputed.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t got = read(impl_->output, buffer, sizeof buffer);
    if (got <= 0) break;
    // A read may carry bytes past the line end; they are returned as well.
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line;
}

void ChildProcess::DrainOutput() {
  // Does nothing without a pipe or when a drain thread already runs.
  if (impl_->output < 0 || impl_->drain.joinable()) return;
  impl_->drain = std::thread([fd = impl_->output] {
    char buffer[256];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  if (impl_->exitCode) return impl_->exitCode;
  if (impl_->pid <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(impl_->pid, &status, WNOHANG);
    if (done == impl_->pid) {
      impl_->pid = -1;
      // Death by signal is reported as 128 plus the signal, e.g. SIGTERM (15) gives 143.
      impl_->exitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                        : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                              : -1;
      return impl_->exitCode;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (impl_->pid <= 0) return;
  kill(impl_->pid, SIGTERM);
  if (!WaitFor(grace)) Kill();
}

void ChildProcess::Kill() {
  if (impl_->pid <= 0) return;
  kill(impl_->pid, SIGKILL);
  WaitFor(std::chrono::hours(1));
}

long ChildProcess::ProcessId() const {
  return impl_->id;
}

std::string TemporaryFile(const std::string& prefix) {
  // mkstemp replaces the six X's with a unique suffix and creates the file.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  return pattern;
}

}  // namespace testsupport
