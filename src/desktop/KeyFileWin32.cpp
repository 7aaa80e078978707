#include <windows.h>
// After windows.h.
#include <dpapi.h>
#include <wincrypt.h>

#include <cerrno>
#include <cstring>

#include "base/CodePage.h"
#include "base/FileWrite.h"
#include "base/Files.h"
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

std::string Named(const std::string& path) {
  return base::Utf8ToGbk(path);
}

std::string SystemText(int error) {
  return base::Utf8ToGbk(std::strerror(error));
}

DATA_BLOB Blob(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

RawKeyFile ReadProtectedFile(const std::string& path) {
  RawKeyFile raw;
  const int error = base::ReadFileBytes(path, raw.bytes);
  if (error == ENOENT) return raw;  // kMissing
  if (error != 0) {
    raw.status = KeyFileStatus::kUnreadable;
    raw.message = base::Gbk("无法读取密钥文件 ") + Named(path) + base::Gbk("：") +
                  SystemText(error) + base::Gbk("。文件保持原样。");
    return raw;
  }
  raw.status = KeyFileStatus::kOk;
  return raw;
}

bool WriteProtectedFile(const std::string& path, std::string_view bytes, std::string& message) {
  const std::size_t separator = base::LastSeparator(path);
  if (separator != std::string::npos && separator > 0) {
    base::CreateDirectories(path.substr(0, separator));
  }
  const int error = base::ReplaceFileWhole(path, bytes);
  if (error == 0) return true;
  message = base::Gbk("无法写入密钥文件 ") + Named(path) + base::Gbk("：") + SystemText(error) +
            base::Gbk("。");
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
