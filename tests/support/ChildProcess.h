#pragma once
// A program started by a test: its stdout read through a pipe, or both output streams written to
// files. Ended (and waited for) at the latest when the object goes.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // Where the child's output goes: a pipe the test reads (stdout only), or files.
  struct Output {
    bool pipeStdout = false;
    std::string stdoutFile;  // written when not empty and pipeStdout is false
    std::string stderrFile;  // written when not empty
  };

  // Starts `args[0]` with the arguments; throws std::runtime_error when it cannot be started.
  ChildProcess(const std::vector<std::string>& args, const Output& output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads piped stdout until a line end arrives or `limit` passes; what was read so far.
  std::string ReadFirstLine(std::chrono::milliseconds limit);
  // Keeps reading piped stdout on a thread of its own, so that the child never blocks on it.
  void DrainOutput();

  // The exit code once the child has ended within `limit`; nothing while it still runs.
  std::optional<int> WaitFor(std::chrono::milliseconds limit);
  // Asks the child to end (SIGTERM on Linux; on Windows it is ended), waits up to `grace`, then
  // ends it for good.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  // Ends the child at once (SIGKILL on Linux, TerminateProcess on Windows).
  void Kill();
  // The child's process id (also after it ended).
  long ProcessId() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new empty file's path in the system's temporary folder (the file exists, empty).
std::string TemporaryFile(const std::string& prefix);

}  // namespace testsupport
