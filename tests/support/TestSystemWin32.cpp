/*
 * Windows versions of the test system helpers: a temporary file made under a fresh name, a check
 * whether a process has ended, and setting environment variables through the C runtime.
 */
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/CodePage.h"
#include "base/CodePageWin32.h"
#include "support/TestSystem.h"

namespace testsupport {

std::string TemporaryFile(const std::string& prefix) {
  static unsigned serial = 0;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate =
        folder /
        (prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++));
    // CREATE_NEW fails when the name exists, so the loop moves on to the next serial. The process
    // id in the name keeps separate test processes apart.
    HANDLE file = CreateFileW(candidate.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return base::WideToUtf8(candidate.wstring());
    }
  }
  throw std::runtime_error("cannot create a temporary file");
}

bool ProcessGone(long processId) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
  // Access denied means a process exists but cannot be opened; any other failure counts as gone.
  if (process == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;
  // A zero wait only checks the state: a process handle is signalled once the process has ended.
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// An empty value removes the variable, which is how a null value takes effect here.
void SetEnvironment(const char* name, const char* value) {
  // Through the C runtime, which updates the process's environment as well.
  _wputenv_s(base::Utf8ToWide(name).c_str(),
             value != nullptr ? base::Utf8ToWide(value).c_str() : L"");
}

}  // namespace testsupport
