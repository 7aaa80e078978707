#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <QDir>
#include <QFileInfo>
#include <string>

#include "app/system/DesktopFiles.h"
#include "base/Files.h"
#include "base/FilesWin32.h"

namespace app {
namespace {

std::wstring SystemPathOf(const QString& path) {
  return base::SystemPath(QDir::toNativeSeparators(path).toStdString());
}

}  // namespace

bool IsWritableDirectory(const QString& directory) {
  // The read-only attribute says nothing about the folder's access rights (Program Files), so a
  // hidden file is made; the system removes it when its handle closes.
  const QString probe =
      QDir(directory).filePath(QStringLiteral(".quillark-write-%1").arg(GetCurrentProcessId()));
  const HANDLE file = CreateFileW(
      SystemPathOf(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool OpenWithAssociatedProgram(const QString& path) {
  const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
  const std::wstring folder =
      QDir::toNativeSeparators(QFileInfo(path).absolutePath()).toStdWString();
  // ShellExecute reports success as a value above 32.
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool ReplaceFileWith(const QString& from, const QString& to) {
  return MoveFileExW(SystemPathOf(from).c_str(), SystemPathOf(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace app
