/*
 * Starts a program on Windows and keeps hold of it until it ends. Its arguments are quoted into
 * one command line, and its standard output can be piped back, or stdout and stderr written to
 * files. It can also be put in a job that ends it together with this process. The constructor
 * creates the process suspended, assigns it to the job, then resumes it, and keeps the pipe's read
 * end in Impl. ReadFirstLine reads from that pipe byte by byte before DrainOutput hands the rest
 * to a thread that discards it. WaitFor, Kill and the destructor all go through the one process
 * handle, which WaitFor closes once it has the exit code.
 */
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "base/ChildProcess.h"
#include "base/CodePage.h"
#include "base/CodePageWin32.h"

namespace base {
namespace {

// One argument quoted the way the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument is quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are literal except before a quote or the closing quote: `a b\` becomes `"a b\\"`,
  // and `say "hi"` becomes `"say \"hi\""`.
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') ++i, ++backslashes;
    if (i == arg.size()) {
      // Doubled so that the closing quote is not read as escaped.
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      // The run of n backslashes is doubled, plus one more to escape the quote: one backslash
      // before a quote gives three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out += arg[i];
  }
  return out + L"\"";
}

HANDLE InheritableFile(const std::string& path) {
  // Inheritable, so the child receives the handle through STARTF_USESTDHANDLES.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::runtime_error Failure(const std::string& what) {
  // GetLastError is read here, so no other system call may run between the failure and this call.
  return std::runtime_error(what + " (system error " + std::to_string(GetLastError()) + ")");
}

// The job of the children that end with this process: made once, and its handle is never closed,
// so the system closes it when this process ends, however it ends, and ends the job's processes.
HANDLE ParentJob() {
  // The lambda runs once; a failure is cached as nullptr, so later calls fail the same way without
  // trying again.
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE(nullptr);
    }
    return made;
  }();
  return job;
}

}  // namespace

const std::string_view kExecutableSuffix = ".exe";

// process is nullptr once WaitFor has read the exit code; output is the pipe's read end, or
// nullptr when stdout is not piped.
struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE output = nullptr;
  std::thread drain;
  std::optional<int> exitCode;
  long id = 0;
};

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Options& options)
    : impl_(std::make_unique<Impl>()) {
  if (args.empty()) throw std::runtime_error("no program to start");
  std::wstring commandLine;
  for (const std::string& arg : args) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += Quoted(Utf8ToWide(arg));
  }
  HANDLE job = nullptr;
  if (options.endsWithParent) {
    job = ParentJob();
    if (job == nullptr) throw Failure("cannot create a job object");
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE childEnds[2] = {nullptr, nullptr};
  if (options.pipeStdout) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The write end goes into childEnds[0]; the read end stays in impl_->output.
    if (!CreatePipe(&impl_->output, &childEnds[0], &inherit, 0)) {
      throw Failure("cannot create a pipe");
    }
    // Only the write end is passed to the child; the read end stays in this process alone.
    SetHandleInformation(impl_->output, HANDLE_FLAG_INHERIT, 0);
    startup.hStdOutput = childEnds[0];
    if (options.stderrToPipe) startup.hStdError = childEnds[0];
  } else if (!options.stdoutFile.empty()) {
    childEnds[0] = InheritableFile(options.stdoutFile);
    startup.hStdOutput = childEnds[0];
  }
  // With stderrToPipe, stderr already goes into the pipe, so stderrFile is ignored.
  if (!options.stderrFile.empty() && !(options.pipeStdout && options.stderrToPipe)) {
    childEnds[1] = InheritableFile(options.stderrFile);
    startup.hStdError = childEnds[1];
  }

  // Started suspended, so that it runs no instruction outside the job.
  DWORD flags = CREATE_SUSPENDED;
  if (options.endsWithParent) flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION started{};
  // The command line is passed as a writable buffer because CreateProcessW may change it;
  // inheritance is on so the std handles reach the child.
  const BOOL ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags,
                                 nullptr, nullptr, &startup, &started);
  // Saved before the CloseHandle calls below can overwrite it, and restored for Failure.
  const DWORD startError = GetLastError();
  // The parent's copies of the child's handles are closed in every case, so the pipe reports its
  // end once the child closes its own copy.
  for (HANDLE end : childEnds) {
    if (end != nullptr && end != INVALID_HANDLE_VALUE) CloseHandle(end);
  }
  if (!ok) {
    if (impl_->output != nullptr) CloseHandle(impl_->output);
    SetLastError(startError);
    throw Failure("cannot start " + args.front());
  }
  // The child is still suspended here, so it is ended and reaped before the throw; Failure is
  // built first to capture this call's error.
  if (job != nullptr && !AssignProcessToJobObject(job, started.hProcess)) {
    const std::runtime_error failure = Failure("cannot tie " + args.front() + " to this program");
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (impl_->output != nullptr) CloseHandle(impl_->output);
    throw failure;
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  impl_->process = started.hProcess;
  impl_->id = static_cast<long>(started.dwProcessId);
}

// Stop ends the child first, so its end of the pipe closes before the drain thread is joined.
ChildProcess::~ChildProcess() {
  Stop();
  if (impl_->output != nullptr) CloseHandle(impl_->output);
  if (impl_->drain.joinable()) impl_->drain.join();
}

// Polls with PeekNamedPipe every 10 ms, so a read happens only when a byte is waiting and the wait
// stops at the deadline. Returns the line with its '\n', what arrived before the deadline or the
// end of the pipe, or "" without a pipe.
std::string ChildProcess::ReadFirstLine(std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (impl_->output != nullptr && line.find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    DWORD available = 0;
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
  return line;
}

void ChildProcess::DrainOutput() {
  // Does nothing without a pipe or when a drain thread is already running.
  if (impl_->output == nullptr || impl_->drain.joinable()) return;
  impl_->drain = std::thread([pipe = impl_->output] {
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
  });
}

// The exit code is cached once read, and the handle is then closed, so later calls return the
// cache.
std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  if (impl_->exitCode) return impl_->exitCode;
  if (impl_->process == nullptr) return std::nullopt;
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
  // Ends with code 1, then reaps for up to a minute; if that wait times out, the handle is kept.
  TerminateProcess(impl_->process, 1);
  WaitFor(std::chrono::minutes(1));
}

// Stays valid after the process is reaped.
long ChildProcess::ProcessId() const {
  return impl_->id;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wideName = Utf8ToWide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  // The first call returns the size including the terminator; 0 means the variable is not set.
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  // A length not below the buffer size means the value grew between the two calls.
  if (length >= size) return std::nullopt;
  value.resize(length);
  return WideToUtf8(value);
}

}  // namespace base
