#include <windows.h>

#include <string>

#include "base/Process.h"

namespace base {
namespace {

// The program's own file, or empty.
std::wstring OwnProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

void KeepSecretsOutOfCrashDumps() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // wer.dll is loaded from the system folder at run time: the programs' imports stay as they are,
  // and where it is missing or lacks the call nothing more is done.
  const HMODULE wer = LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (wer == nullptr) return;
  // WerAddExcludedApplication, as werapi.h declares it.
  using Exclude = HRESULT(WINAPI*)(PCWSTR, BOOL);
  const auto exclude = reinterpret_cast<Exclude>(
      reinterpret_cast<void*>(GetProcAddress(wer, "WerAddExcludedApplication")));
  const std::wstring program = OwnProgramFile();
  // For the current user (all users would need an administrator); a failure changes nothing.
  if (exclude != nullptr && !program.empty()) exclude(program.c_str(), FALSE);
  FreeLibrary(wer);
}

}  // namespace base
