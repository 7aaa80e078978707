#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "base/CodePage.h"
#include "base/CodePageWin32.h"
#include "base/FileNames.h"
#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/FilesWin32.h"

// The Windows form of the whole-file replacement: the bytes go to a new file beside the target,
// are flushed to the disk, and the new file is moved over the target in one step
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); and the new file made in
// place (CREATE_NEW). A reparse point at the target is refused when asked (LastLink::kRefuse).
// File modes are a Linux matter: ReplaceOptions::mode is not used here.

namespace base {
namespace {

constexpr std::string_view kPartMarker = ".part";

std::string FolderOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string(".") : path.substr(0, at + 1);
}

// What the path alone refuses, before anything on disk is looked at: EINVAL for a zero byte,
// EISDIR for a path without a file name, ENOTSUP for a device (a reserved name, "\\.\"); else 0,
// with the system's form of the path in `wide`.
int NameRefusal(const std::string& path, std::wstring& wide) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  const std::string name = FileNameOf(path);
  if (name.empty()) return EISDIR;
  // A device name would open the device, not make a file.
  if (IsReservedWindowsName(name)) return ENOTSUP;
  wide = SystemPath(path);
  return wide.starts_with(L"\\\\.\\") ? ENOTSUP : 0;
}

// 0 when a regular file or nothing stands at `path` (a missing folder is no error here), else the
// errno that refuses it: EISDIR for a folder, ENOTSUP for a device, a pipe or a reserved name,
// ELOOP for a reparse point (a symbolic link, a junction) when `link` refuses one.
int Refusal(const std::string& path, LastLink link) {
  std::wstring wide;
  if (const int refused = NameRefusal(path, wide); refused != 0) return refused;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error == ERROR_PATH_NOT_FOUND) {
      // A missing folder is fine; a file standing where a folder should be is not.
      std::string folder = FolderOf(path);
      while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.pop_back();
      for (;;) {
        const DWORD above = GetFileAttributesW(SystemPath(folder).c_str());
        if (above != INVALID_FILE_ATTRIBUTES) {
          return (above & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
        }
        const std::size_t at = LastSeparator(folder);
        if (at == std::string::npos || at == 0) return 0;
        folder.resize(at);
      }
    }
    SetLastError(error);
    return ErrnoOfLastError();
  }
  // GetFileAttributesW looks at a reparse point itself, not at what it points to.
  if (link == LastLink::kRefuse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  HANDLE existing =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return 0;
  const DWORD type = GetFileType(existing);
  CloseHandle(existing);
  return type == FILE_TYPE_DISK ? 0 : ENOTSUP;
}

// Writes every byte to `file`: 0, or the errno of the write that failed.
int WriteAll(HANDLE file, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(file, bytes.data() + written, piece, &n, nullptr)) return ErrnoOfLastError();
    if (n == 0) return EIO;
    written += n;
  }
  return 0;
}

bool ProcessRuns(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

// Removes the temporary files of earlier writes to `target` whose process has ended.
void RemoveLeftOverTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = FileNameOf(target) + std::string(kPartMarker);
  std::wstring pattern = SystemPath(folder);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  const std::wstring wideFolder = pattern;
  pattern += Utf8ToWide(prefix) + L"*";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    const std::string name = WideToUtf8(found.cFileName);
    if (!name.starts_with(prefix)) continue;
    const DWORD pid =
        static_cast<DWORD>(ProcessIdOfTemporaryTail(std::string_view(name).substr(prefix.size())));
    if (pid == 0 || pid == GetCurrentProcessId() || ProcessRuns(pid)) continue;
    DeleteFileW((wideFolder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

int Replace(const std::string& path, std::string_view bytes, bool durable,
            const ReplaceOptions& options) {
  if (const int refused = Refusal(path, options.link); refused != 0) return refused;
  if (durable) RemoveLeftOverTemporaries(path);

  static std::atomic<unsigned> serial{0};
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = SystemPath(path + std::string(kPartMarker) + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(serial++));
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return ErrnoOfLastError();
    }
  }
  if (file == INVALID_HANDLE_VALUE) return EEXIST;

  int error = WriteAll(file, bytes);
  if (error == 0 && durable && !FlushFileBuffers(file)) error = ErrnoOfLastError();
  if (!CloseHandle(file) && error == 0) error = ErrnoOfLastError();
  if (error == 0) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(temporary.c_str(), SystemPath(path).c_str(), flags)) {
      error = ErrnoOfLastError();
    }
  }
  if (error != 0) DeleteFileW(temporary.c_str());
  return error;
}

}  // namespace

int CheckReplaceable(const std::string& path, LastLink link) {
  return Refusal(path, link);
}

int ReplaceFileWhole(const std::string& path, std::string_view bytes,
                     const ReplaceOptions& options) {
  return Replace(path, bytes, true, options);
}

int ReplaceFileQuickly(const std::string& path, std::string_view bytes,
                       const ReplaceOptions& options) {
  return Replace(path, bytes, false, options);
}

int WriteNewFile(const std::string& path, std::string_view bytes) {
  std::wstring wide;
  if (const int refused = NameRefusal(path, wide); refused != 0) return refused;
  // Nobody else may write it or move it away while it is written, so that a write that breaks off
  // deletes this very file, through its handle.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return EEXIST;
    SetLastError(error);
    return ErrnoOfLastError();
  }
  int error = WriteAll(file, bytes);
  if (error != 0) {
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
  }
  if (!CloseHandle(file) && error == 0) {
    error = ErrnoOfLastError();
    DeleteFileW(wide.c_str());
  }
  return error;
}

}  // namespace base
