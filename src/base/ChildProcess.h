#pragma once
// A program started as a child of this one: its stdout (and, if asked, its stderr) read through a
// pipe, or its output streams written to files. The child is ended (and waited for) at the latest
// when the object goes.
//
// A child started with `endsWithParent` never outlives this process, also when this process is
// killed: on Linux the kernel sends it SIGKILL when the thread that started it ends (so start such
// a child from a thread that lives as long as the program, such as the main thread); on Windows
// it belongs to a job object of this process that ends its processes when the last handle to it
// closes, which happens when this process ends, and it gets no console window of its own.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The file name ending of a program: ".exe" on Windows, nothing on Linux.
extern const std::string_view kExecutableSuffix;

class ChildProcess {
 public:
  struct Options {
    // stdout into a pipe this object reads (ReadFirstLine, DrainOutput).
    bool pipeStdout = false;
    // With pipeStdout: stderr goes into the same pipe (a program's error text then comes first).
    bool stderrToPipe = false;
    std::string stdoutFile;  // written when not empty and pipeStdout is false
    std::string stderrFile;  // written when not empty and stderrToPipe is false
    // The child ends with this process (see above).
    bool endsWithParent = false;
  };

  // Starts `args[0]` (a path, UTF-8) with the arguments; the other streams are this process's own.
  // Throws std::runtime_error saying why when the program cannot be started (not found, not a
  // program, no pipe, ...).
  ChildProcess(const std::vector<std::string>& args, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads the pipe until a line end arrives, the child closes it or `limit` passes; what was read
  // so far (it may go on past the first line end).
  std::string ReadFirstLine(std::chrono::milliseconds limit);
  // Keeps reading the pipe on a thread of its own, so that the child never blocks on it.
  void DrainOutput();

  // The exit code once the child has ended within `limit` (128 + the signal's number when a
  // signal ended it on Linux); nothing while it still runs.
  std::optional<int> WaitFor(std::chrono::milliseconds limit);
  // Asks the child to end (SIGTERM on Linux; on Windows it is ended), waits up to `grace`, then
  // ends it for good.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  // Ends the child at once (SIGKILL on Linux, TerminateProcess on Windows) and waits for it.
  // Stop and Kill may be called while another thread waits in ReadFirstLine: the wait then ends.
  void Kill();
  // The child's process id (also after it ended).
  long ProcessId() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The value of an environment variable as UTF-8 text; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace base
