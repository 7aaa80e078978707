/*
 * The Windows side of the console. Output streams go to binary mode, and a console's output code
 * page is switched to UTF-8 and restored at exit or in ExitNow. The arguments are read from the
 * wide command line and converted to UTF-8. Ctrl-C and Ctrl-Break reach the stored function
 * through a console control handler, which runs on the system's own thread; this is why the
 * pointer is atomic. A secret is read with ReadConsoleW with echo off.
 */
#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/CodePage.h"
#include "base/CodePageWin32.h"
#include "cli/Console.h"

namespace cli {
namespace {

std::atomic<void (*)()> handler{nullptr};
// 0 means there is nothing to restore, either because no console was found or because the switch
// to UTF-8 failed.
UINT previousOutputCodePage = 0;

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

void RestoreConsole() {
  if (previousOutputCodePage != 0) SetConsoleOutputCP(previousOutputCodePage);
}

BOOL WINAPI OnControl(DWORD event) {
  // Other events, such as closing the window, return FALSE so the next handler in the chain deals
  // with them.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  void (*onInterrupt)() = handler.load();
  if (onInterrupt == nullptr) return FALSE;
  onInterrupt();
  return TRUE;
}

}  // namespace

void PrepareConsole() {
  // No "\r\n" in place of "\n": the same bytes as on Linux reach a pipe or a file.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
    previousOutputCodePage = GetConsoleOutputCP();
    // When the switch fails, the saved page is cleared so that RestoreConsole does nothing.
    if (SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(RestoreConsole);
    } else {
      previousOutputCodePage = 0;
    }
    // The progress line is redrawn with "\r" and the erase-line sequence.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) {
      // The existing mode bits are kept; only terminal sequences are added.
      SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // If the wide command line cannot be split, the narrow argv is used as it is.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  // The count comes from the wide command line, not from argc.
  for (int i = 0; i < count; ++i) arguments.push_back(base::WideToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool StderrIsTerminal() {
  return IsConsole(STD_ERROR_HANDLE);
}

bool ReadSecretLine(const std::string& prompt, std::string& secret) {
  secret.clear();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) {
    // A console: the line is read as wide text with the echo off, then the mode is put back.
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    // Line input makes ReadConsoleW return once Enter is pressed; with echo off the characters
    // typed are not shown.
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    std::wstring line;
    bool any = false;
    for (;;) {
      wchar_t buffer[64];
      DWORD got = 0;
      // Reads in pieces of up to 64 characters until a line feed has arrived; for example, 100
      // characters and CRLF take two reads, of 64 and then 38.
      if (!ReadConsoleW(input, buffer, 64, &got, nullptr) || got == 0) break;
      any = true;
      line.append(buffer, got);
      if (line.find(L'\n') != std::wstring::npos) break;
    }
    SetConsoleMode(input, mode);
    // Written in every case, since the Enter itself was never echoed.
    std::fputc('\n', stderr);
    const std::size_t end = line.find_first_of(L"\r\n");
    if (end != std::wstring::npos) line.resize(end);
    secret = base::WideToUtf8(line);
    // The wide copy of the secret is overwritten before the string goes; SecureZeroMemory is not
    // removed as a dead store.
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return any;
  }
  // A pipe or a file: its first line, byte by byte.
  bool any = false;
  for (;;) {
    char c = 0;
    DWORD got = 0;
    // Like the POSIX path: one byte per read, stopping at the line feed or at end of input.
    if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0) break;
    any = true;
    if (c == '\n') break;
    secret += c;
  }
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return any;
}

InterruptHandler::InterruptHandler(void (*onInterrupt)()) {
  handler = onInterrupt;
  // The pointer is stored before the handler is registered, so an early Ctrl-C already finds it.
  SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptHandler::~InterruptHandler() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  handler = nullptr;
}

// Both streams are flushed and the console's code page is put back before ExitProcess ends the
// process.
void ExitNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  RestoreConsole();
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace cli
