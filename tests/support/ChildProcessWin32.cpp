/*
 * Starts a child process on Windows with its standard output sent to a pipe or a file and its
 * standard error to a file, inside a kill-on-close job, and lets a test read, drain, wait for and
 * end it. The constructor builds one quoted command line, starts the child suspended, puts it in
 * the job and only then resumes it. ReadFirstLine takes bytes from the pipe up to a newline, and
 * DrainOutput then hands the rest of the pipe to a thread that discards it. WaitFor caches the
 * exit code and closes the process handle, and Kill and the destructor rely on that.
 */
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/CodePage.h"
#include "support/ChildProcess.h"

namespace testsupport {
namespace {

// One argument quoted the way the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // An argument with no blank, tab, newline, vertical tab or quote passes bare. An empty one still
  // gets quotes, so it reads back as an empty argument instead of vanishing.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') ++i, ++backslashes;
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    // Before a quote, each backslash is doubled and one more escapes the quote, so a\"b is written
    // as a\\\"b inside the quotes and reads back as a\"b. Backslashes before any other character
    // stand as they are.
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out += arg[i];
  }
  return out + L"\"";
}

// Creates or truncates the file for the child's output. The handle is inheritable so that
// CreateProcessW with inheritance passes it on. On failure it is INVALID_HANDLE_VALUE, which the
// constructor skips when closing.
HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(base::Utf8ToWide(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE output = nullptr;
  std::thread drain;
  // Set by WaitFor once the child has ended. The id stays after the process handle is closed, so
  // ProcessId still answers.
  std::optional<int> exitCode;
  long id = 0;
};

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Output& output)
    : impl_(std::make_unique<Impl>()) {
  std::wstring commandLine;
  for (const std::string& arg : args) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += Quoted(base::Utf8ToWide(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE childEnds[2] = {nullptr, nullptr};
  if (output.pipeStdout) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&impl_->output, &childEnds[0], &inherit, 0)) {
      throw std::runtime_error("cannot create a pipe");
    }
    // Only the write end goes to the child; the read end stays with the test.
    SetHandleInformation(impl_->output, HANDLE_FLAG_INHERIT, 0);
    startup.hStdOutput = childEnds[0];
  } else if (!output.stdoutFile.empty()) {
    childEnds[0] = InheritableFile(output.stdoutFile);
    startup.hStdOutput = childEnds[0];
  }
  if (!output.stderrFile.empty()) {
    childEnds[1] = InheritableFile(output.stderrFile);
    startup.hStdError = childEnds[1];
  }

  // The child never outlives the test: it ends with the job when the test's handle closes.
  impl_->job = CreateJobObjectW(nullptr, nullptr);
  // Without a job the child still starts; it is just not ended along with the job.
  if (impl_->job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(impl_->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  PROCESS_INFORMATION started{};
  // Started suspended so that it is in the job before it runs any code; processes it starts later
  // then join the job too.
  const BOOL ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);
  // The test's copies of the child's ends close even when the start failed. Once the write end
  // lives only in the child, the pipe reports its end when the child exits, and that lets the
  // drain thread finish.
  for (HANDLE end : childEnds) {
    if (end != nullptr && end != INVALID_HANDLE_VALUE) CloseHandle(end);
  }
  if (!ok) throw std::runtime_error("cannot start " + args.front());
  if (impl_->job != nullptr) AssignProcessToJobObject(impl_->job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  impl_->process = started.hProcess;
  impl_->id = static_cast<long>(started.dwProcessId);
}

// Stop ends the child first, so the drain thread's read fails on the broken pipe and the join
// returns. The job is closed last.
ChildProcess::~ChildProcess() {
  Stop();
  if (impl_->output != nullptr) CloseHandle(impl_->output);
  if (impl_->drain.joinable()) impl_->drain.join();
  if (impl_->job != nullptr) CloseHandle(impl_->job);
}

std::string ChildProcess::ReadFirstLine(std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (impl_->output != nullptr && line.find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    DWORD available = 0;
    // Peeking keeps the loop from blocking past the deadline. The peek fails once the child's end
    // of the pipe is gone, and the read then ends with what it has so far.
    if (!PeekNamedPipe(impl_->output, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // One byte at a time: what follows the line stays for DrainOutput.
    char byte = 0;
    DWORD got = 0;
    if (!ReadFile(impl_->output, &byte, 1, &got, nullptr) || got == 0) break;
    line += byte;
  }
  // Returns the line with its newline, a partial line when the time runs out, or an empty string
  // when nothing came.
  return line;
}

void ChildProcess::DrainOutput() {
  // A second call starts no second thread, and without a pipe there is nothing to drain.
  if (impl_->output == nullptr || impl_->drain.joinable()) return;
  impl_->drain = std::thread([pipe = impl_->output] {
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
  });
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  // A cached code still answers after the process handle is closed.
  if (impl_->exitCode) return impl_->exitCode;
  if (impl_->process == nullptr) return std::nullopt;
  // The wait is in whole milliseconds. A timeout or a failed wait leaves the child running and
  // returns no code.
  if (WaitForSingleObject(impl_->process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(impl_->process, &code);
  CloseHandle(impl_->process);
  impl_->process = nullptr;
  impl_->exitCode = static_cast<int>(code);
  return impl_->exitCode;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  // Windows has no polite request to end a console program that has no console: it is ended.
  (void)grace;
  Kill();
}

void ChildProcess::Kill() {
  if (impl_->process == nullptr) return;
  // The child ends with exit code 1. The wait then records that code and closes the handle, so a
  // second Kill returns at once.
  TerminateProcess(impl_->process, 1);
  WaitFor(std::chrono::minutes(1));
}

long ChildProcess::ProcessId() const {
  return impl_->id;
}

std::string TemporaryFile(const std::string& prefix) {
  // Names carry the process id and a serial. CREATE_NEW fails on an existing name, so a taken name
  // just moves the serial on, for up to 1000 tries. For example, prefix log in process 4120 tries
  // log-4120-0, then log-4120-1.
  static unsigned serial = 0;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate =
        folder /
        (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++));
    HANDLE file = CreateFileW(candidate.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return base::WideToUtf8(candidate.wstring());
    }
  }
  throw std::runtime_error("cannot create a temporary file");
}

}  // namespace testsupport
