#include <windows.h>
// After windows.h.
#include <dpapi.h>
#include <wincrypt.h>

#include <cerrno>
#include <cstdint>

#include "base/CodePage.h"
#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/FilesWin32.h"
#include "desktop/KeyFileSystem.h"

// Windows: each secret is encrypted for the current user with the data-protection API
// (CryptProtectData, no prompt), so a copy of the file is useless to another account or on another
// machine; the file lies in the user's own application-data folder.

namespace desktop::keyfile {
namespace {

constexpr std::string_view kPlain = "plain:";
constexpr std::string_view kDpapi = "dpapi:";
// Tied to this use: another program of the same user that decrypts blindly cannot read it.
constexpr char kEntropy[] = "Quillark open-platform app secret";

DATA_BLOB Blob(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

RawKeyFile ReadProtectedFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Unreadable(path, EINVAL);
  const std::wstring wide = base::SystemPath(path);
  // GetFileAttributesW looks at a reparse point itself, not at what it points to.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int error = base::ErrnoOfLastError();
    return error == ENOENT ? RawKeyFile{} : Unreadable(path, error);  // kMissing
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return RefusedLink(path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Unreadable(path, EISDIR);
  // A reparse point put there since is opened itself, and refused.
  HANDLE file = CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const int error = base::ErrnoOfLastError();
    return error == ENOENT ? RawKeyFile{} : Unreadable(path, error);
  }
  RawKeyFile raw;
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!GetFileInformationByHandle(file, &opened)) {
    raw = Unreadable(path, base::ErrnoOfLastError());
  } else if ((opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    raw = RefusedLink(path);
  } else if (GetFileType(file) != FILE_TYPE_DISK) {
    // A pipe or a device would wait for input that may never come.
    raw = RefusedNotAPlainFile(path);
  } else if ((static_cast<std::int64_t>(opened.nFileSizeHigh) << 32 | opened.nFileSizeLow) >
             kMostFileBytes) {
    raw = RefusedTooLarge(path);
  } else {
    raw.status = KeyFileStatus::kOk;
    char buffer[4096];
    while (static_cast<std::int64_t>(raw.bytes.size()) <= kMostFileBytes) {
      DWORD got = 0;
      if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
        raw = Unreadable(path, base::ErrnoOfLastError());
        break;
      }
      if (got == 0) break;
      raw.bytes.append(buffer, got);
    }
    // It grew while it was read.
    if (static_cast<std::int64_t>(raw.bytes.size()) > kMostFileBytes) raw = RefusedTooLarge(path);
  }
  CloseHandle(file);
  return raw;
}

bool WriteProtectedFile(const std::string& path, std::string_view bytes, std::string& message) {
  const std::size_t separator = base::LastSeparator(path);
  if (separator != std::string::npos && separator > 0) {
    base::CreateDirectories(path.substr(0, separator));
  }
  const int error = base::ReplaceFileWhole(path, bytes, {.link = base::LastLink::kRefuse});
  if (error == 0) return true;
  message = error == ELOOP && base::IsLink(path) ? LinkNotWritten(path) : NotWritten(path, error);
  return false;
}

std::string StoredSecret(std::string_view secret) {
  DATA_BLOB plain = Blob(secret);
  DATA_BLOB entropy = Blob(kEntropy);
  DATA_BLOB sealed{};
  if (!CryptProtectData(&plain, L"Quillark", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &sealed)) {
    return {};
  }
  DWORD size = 0;
  std::string text;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (CryptBinaryToStringA(sealed.pbData, sealed.cbData, flags, nullptr, &size) && size > 0) {
    text.resize(size);
    if (CryptBinaryToStringA(sealed.pbData, sealed.cbData, flags, text.data(), &size)) {
      text.resize(size);  // without the closing zero
    } else {
      text.clear();
    }
  }
  LocalFree(sealed.pbData);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text.empty() ? std::string() : std::string(kDpapi) + text;
}

SecretStatus SecretOfStored(std::string_view stored, std::string& secret) {
  // Written on Linux, where secrets are kept as they are: not encrypted for anyone here.
  if (stored.starts_with(kPlain)) return SecretStatus::kUndecryptable;
  if (!stored.starts_with(kDpapi)) return SecretStatus::kMalformed;
  const std::string text(stored.substr(kDpapi.size()));
  DWORD size = 0;
  if (text.empty() ||
      !CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            nullptr, &size, nullptr, nullptr)) {
    return SecretStatus::kMalformed;
  }
  std::string sealedBytes(size, '\0');
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(sealedBytes.data()), &size, nullptr, nullptr)) {
    return SecretStatus::kMalformed;
  }
  sealedBytes.resize(size);
  DATA_BLOB sealed = Blob(sealedBytes);
  DATA_BLOB entropy = Blob(kEntropy);
  DATA_BLOB plain{};
  if (!CryptUnprotectData(&sealed, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &plain)) {
    return SecretStatus::kUndecryptable;
  }
  secret.assign(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return SecretStatus::kOk;
}

}  // namespace desktop::keyfile
