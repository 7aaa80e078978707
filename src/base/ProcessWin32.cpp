#include <windows.h>

#include <string>

#include "base/CodePageWin32.h"
#include "base/Files.h"
#include "base/Process.h"

namespace base {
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
  const std::wstring program = Utf8ToWide(ProgramPath());
  // For the current user (all users would need an administrator); a failure changes nothing.
  if (exclude != nullptr && !program.empty()) exclude(program.c_str(), FALSE);
  FreeLibrary(wer);
}

}  // namespace base
