/*
 * POSIX side of ChildProcess: the constructor forks, sets the child's streams and execs, and
 * learns through a close-on-exec report pipe whether exec succeeded; Impl keeps the pid, the read
 * end of the stdout pipe and the drain thread. WaitFor reaps the child with waitpid and keeps its
 * exit code, so Stop, Kill and the destructor can each be called after the child has ended.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "base/ChildProcess.h"

// fork and exec rather than posix_spawn: the child sets its parent-death signal before exec, which
// posix_spawn cannot do. Between fork and exec the child makes only async-signal-safe calls.

namespace base {
namespace {

// Closes whichever ends are open and marks both -1, so a second call does nothing.
void CloseBoth(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

// In the child: the errno of the failed step goes to the parent through `report`, then it ends.
[[noreturn]] void FailInChild(int report) {
  // errno is saved first, because the write below may change it.
  const int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  // _exit skips the atexit handlers and stdio flushing the child inherited from the parent.
  _exit(127);
}

}  // namespace

const std::string_view kExecutableSuffix = "";

struct ChildProcess::Impl {
  pid_t pid = -1;
  int output = -1;
  std::thread drain;
  std::optional<int> exitCode;
  long id = 0;
};

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Options& options)
    : impl_(std::make_unique<Impl>()) {
  if (args.empty()) throw std::runtime_error("no program to start");
  // The strings are copied and argv is built before fork, so the child only hands ready memory to
  // exec.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int output[2] = {-1, -1};
  if (options.pipeStdout && pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  // Closed on exec: the child writes the errno of a failed start into it, and the parent reads
  // end-of-file when the program is running.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    CloseBoth(output);
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(error));
  }
  // Taken before fork, to compare with getppid in the child.
  const pid_t parent = getpid();
  impl_->pid = fork();
  if (impl_->pid < 0) {
    const int error = errno;
    CloseBoth(output);
    CloseBoth(report);
    throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(error));
  }
  if (impl_->pid == 0) {
    // The forking thread may block signals (SIGTERM among them); the program starts with none.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.endsWithParent) {
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailInChild(report[1]);
      // The parent may have ended before the signal was set: then nobody would send it.
      if (getppid() != parent) _exit(127);
    }
    if (options.pipeStdout) {
      if (dup2(output[1], STDOUT_FILENO) < 0) FailInChild(report[1]);
      if (options.stderrToPipe && dup2(output[1], STDERR_FILENO) < 0) FailInChild(report[1]);
    } else if (!options.stdoutFile.empty()) {
      const int fd = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) FailInChild(report[1]);
    }
    if (!options.stderrFile.empty() && !(options.pipeStdout && options.stderrToPipe)) {
      const int fd = open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) FailInChild(report[1]);
    }
    execv(argv[0], argv.data());
    FailInChild(report[1]);
  }
  impl_->id = impl_->pid;
  // The parent must close its write end; otherwise the read below would never see end-of-file
  // after a successful exec.
  close(report[1]);
  if (options.pipeStdout) {
    close(output[1]);
    impl_->output = output[0];
  }
  int childError = 0;
  ssize_t got = 0;
  // A full int means the child failed and sent its errno; end-of-file (0 bytes) means exec closed
  // the pipe and the program runs.
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    // The failed child has ended with 127 and is reaped here; because the constructor throws, the
    // destructor will not run, so the pipe is closed here too.
    WaitFor(std::chrono::hours(1));
    if (impl_->output >= 0) close(impl_->output);
    throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(childError));
  }
}

ChildProcess::~ChildProcess() {
  Stop();
  // The drain thread reads the fd, so it is joined before the fd is closed.
  if (impl_->drain.joinable()) impl_->drain.join();
  if (impl_->output >= 0) close(impl_->output);
}

std::string ChildProcess::ReadFirstLine(std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Stops once a line end has been read; without a pipe an empty string comes back at once.
  while (impl_->output >= 0 && line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watch{impl_->output, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t got = read(impl_->output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End-of-file or a read error ends the reading; what was read so far is returned.
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line;
}

void ChildProcess::DrainOutput() {
  // No pipe, or a drain thread already started: nothing to do.
  if (impl_->output < 0 || impl_->drain.joinable()) return;
  // The thread gets the fd by value and reads until end-of-file or an error, throwing the bytes
  // away.
  impl_->drain = std::thread([fd = impl_->output] {
    char buffer[256];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0 || (got < 0 && errno == EINTR)) continue;
      break;
    }
  });
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  // Once reaped, the kept code is returned; pid is then -1, so waitpid is not asked again.
  if (impl_->exitCode) return impl_->exitCode;
  if (impl_->pid <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(impl_->pid, &status, WNOHANG);
    if (done == impl_->pid) {
      impl_->pid = -1;
      // A normal exit gives its status, a signal gives 128 plus its number (SIGKILL, 9, gives
      // 137), anything else -1.
      impl_->exitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                        : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                              : -1;
      return impl_->exitCode;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // WNOHANG polled every 5 ms, rather than a blocking wait, keeps the limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (impl_->pid <= 0) return;
  kill(impl_->pid, SIGTERM);
  // Still running after the grace time: SIGKILL.
  if (!WaitFor(grace)) Kill();
}

void ChildProcess::Kill() {
  if (impl_->pid <= 0) return;
  kill(impl_->pid, SIGKILL);
  // After SIGKILL the hour-long wait normally ends as soon as the child is reaped.
  WaitFor(std::chrono::hours(1));
}

long ChildProcess::ProcessId() const {
  // id keeps the pid after WaitFor has reset pid to -1.
  return impl_->id;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace base
