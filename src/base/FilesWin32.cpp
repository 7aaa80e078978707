/*
 * Windows forms of the path helpers: UTF-8 paths become wide paths through SystemPath, which makes
 * them absolute and adds the long-path prefix when needed, and file questions are answered from
 * GetFileAttributesW through AttributesOf. ErrnoOfLastError turns Windows errors into errno
 * values, so callers see the same errors as on Linux. RemoveTree walks folders with
 * FindFirstFileW, and CreateDirectories makes the folders above first, going up through Parent.
 */
#include <windows.h>

#include <cerrno>
#include <vector>

#include "base/CodePage.h"
#include "base/CodePageWin32.h"
#include "base/Files.h"
#include "base/FilesWin32.h"

namespace base {
namespace {

// Paths this long and longer get the "\\?\" prefix; shorter ones keep the form the system
// normalises (a folder path must leave room for an 8.3 file name under the old limit).
constexpr std::size_t kLongPath = 248;

// An empty path or one with a zero byte gives INVALID_FILE_ATTRIBUTES, which each caller here
// reads as nothing standing there.
DWORD AttributesOf(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(SystemPath(path).c_str());
}

// The folder above `path`, separators at the end ignored: "C:\a\b\" gives "C:\a"; "C:\a" gives
// "C:\", keeping the root's separator because "C:" alone names the drive's current folder; a bare
// name gives empty.
std::string Parent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && IsPathSeparator(trimmed.back())) trimmed.pop_back();
  const std::size_t at = LastSeparator(trimmed);
  if (at == std::string::npos) return {};
  return trimmed.substr(0, at + (at == 2 && trimmed[1] == ':' ? 1 : 0));
}

}  // namespace

const char kPathSeparator = '\\';
const std::string_view kFileUrlPrefix = "file:///";

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

std::size_t LastSeparator(std::string_view path) {
  return path.find_last_of("/\\");
}

bool IsAbsolutePath(std::string_view path) {
  // The drive form "C:\x" or "C:/x"; else two leading separators, as in "\\server\share" or a
  // "\\?\" path.
  if (path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2])) return true;
  return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

std::wstring SystemPath(const std::string& utf8) {
  std::wstring wide = Utf8ToWide(utf8);
  // A path already in "\\?\" form goes to the system unnormalised, so it is returned with its
  // slashes as they stand.
  if (wide.starts_with(L"\\\\?\\")) return wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // With no buffer, GetFullPathNameW gives the size needed including the ending zero; the second
  // call gives the length without it, so got >= needed means the answer changed in between, and
  // the plain form is kept.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return wide;
  full.resize(got);
  // Device paths and short paths stay as they are; a long "\\server\share\f" becomes
  // "\\?\UNC\server\share\f", and a long drive path gets "\\?\" in front.
  if (full.starts_with(L"\\\\.\\") || full.size() < kLongPath) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Maps the thread's last Windows error to the nearest errno, EIO for anything not listed; callers
// that make other calls in between save the error and put it back with SetLastError first.
int ErrnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

std::string CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring current(needed, L'\0');
  const DWORD got = GetCurrentDirectoryW(needed, current.data());
  if (got == 0 || got >= needed) return {};
  current.resize(got);
  // The long-path prefix is dropped: "\\?\UNC\srv\x" gives "\\srv\x", and "\\?\C:\x" gives "C:\x".
  if (current.starts_with(L"\\\\?\\UNC\\")) {
    current = L"\\\\" + current.substr(8);
  } else if (current.starts_with(L"\\\\?\\")) {
    current = current.substr(4);
  }
  return WideToUtf8(current);
}

int ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (path.find('\0') != std::string::npos) return EINVAL;
  if (IsDirectory(path)) return EISDIR;
  HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrnoOfLastError();
  int error = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    // A console, a pipe or a device would wait for input that may never come.
    error = EINVAL;
  }
  std::vector<char> buffer(65536);
  while (error == 0) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = ErrnoOfLastError();
      break;
    }
    if (got == 0) break;
    bytes.append(buffer.data(), got);
  }
  CloseHandle(file);
  if (error != 0) bytes.clear();
  return error;
}

bool PathExists(const std::string& path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemoveFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::wstring wide = SystemPath(path);
  if (!DeleteFileW(wide.c_str())) {
    // A read-only file is removed all the same, as on Linux.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
  }
  return !PathExists(path);
}

namespace {

// Removes what the folder holds, then the folder; links inside are removed, not followed.
bool RemoveFolder(const std::wstring& folder) {
  bool ok = true;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // Only real folders are walked into; a folder that is a link or junction is removed with
      // RemoveDirectoryW as it stands, leaving what it points to alone, and files are made
      // writable first so that read-only ones go too.
      if (isFolder && !isLink) {
        // The call comes before && ok, so it runs even after an earlier failure, and as much as
        // possible is removed.
        ok = RemoveFolder(child) && ok;
      } else if (isFolder) {
        ok = RemoveDirectoryW(child.c_str()) && ok;
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ok = DeleteFileW(child.c_str()) && ok;
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return RemoveDirectoryW(folder.c_str()) && ok;
}

}  // namespace

bool RemoveTree(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  if (!PathExists(path)) return true;
  if (!IsDirectory(path)) return RemoveFile(path);
  RemoveFolder(SystemPath(path));
  // Success is judged by the path being gone, not by what RemoveFolder returned.
  return !PathExists(path);
}

bool CreateOneDirectory(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  if (CreateDirectoryW(SystemPath(path).c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // What was there must be a folder, not a link or a junction to one.
  return IsDirectory(path) && !IsLink(path);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // A folder already there ends the climb: for "C:\a\b" with only "C:\" present, this makes "C:\a"
  // and then "C:\a\b".
  if (IsDirectory(path)) return true;
  const std::string parent = Parent(path);
  if (!parent.empty() && parent != path && !IsDirectory(parent) && !CreateDirectories(parent)) {
    return false;
  }
  return CreateOneDirectory(path);
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A name that fills the whole buffer may have been cut short, so the buffer is doubled and the
    // call made again.
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    path.resize(path.size() * 2);
  }
  if (path.starts_with(L"\\\\?\\")) path = path.substr(4);
  return WideToUtf8(path);
}

}  // namespace base
