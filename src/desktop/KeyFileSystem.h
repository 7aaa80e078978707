#pragma once
// The system's part of the key file (KeyFilePosix.cpp, KeyFileWin32.cpp): reading and writing the
// file so that only its user can read it, and the stored form of a secret.

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/KeyFile.h"

namespace desktop::keyfile {

// The largest key file that is read: a thousand keys take less than a tenth of it.
inline constexpr std::int64_t kMostFileBytes = 1 << 20;

struct RawKeyFile {
  KeyFileStatus status = KeyFileStatus::kMissing;  // kOk, kMissing, kUnreadable or kInsecure
  std::string bytes;                               // kOk: the file's bytes
  std::string message;                             // kUnreadable, kInsecure: GBK, naming the file
};

// The file's bytes. Opened without following a symbolic link (reparse point) at its path and
// without waiting for anything; refused when a link stands there (kInsecure), when it is no plain
// file or larger than kMostFileBytes (kUnreadable), and (Linux) when another user owns it or its
// mode gives others access (kInsecure).
RawKeyFile ReadProtectedFile(const std::string& path);

// Replaces the file whole with `bytes` (base::ReplaceFileWhole), readable by its user only, never
// through a link; the folder is made when it is missing. False with `message` (GBK, naming the
// file) when it could not be written.
bool WriteProtectedFile(const std::string& path, std::string_view bytes, std::string& message);

// The refusals both systems give, naming the file (KeyFile.cpp): "密钥文件 <file>" and `why`
// (UTF-8), with the status.
RawKeyFile Refused(KeyFileStatus status, const std::string& path, std::string_view why);
RawKeyFile RefusedLink(const std::string& path);            // kInsecure
RawKeyFile RefusedNotAPlainFile(const std::string& path);   // kUnreadable: a FIFO, a device
RawKeyFile RefusedTooLarge(const std::string& path);        // kUnreadable: over kMostFileBytes
RawKeyFile Unreadable(const std::string& path, int error);  // kUnreadable, with the system's text
// Why a link at the path was not written through (GBK).
std::string LinkNotWritten(const std::string& path);
// Why the file could not be written, with the system's text (GBK).
std::string NotWritten(const std::string& path, int error);

// A secret as the file stores it: "plain:" and the secret on Linux; on Windows "dpapi:" and the
// base64 text of the system's encryption for the current user. Empty when it cannot be encrypted.
std::string StoredSecret(std::string_view secret);

enum class SecretStatus { kOk, kUndecryptable, kMalformed };
// The secret back from its stored form: kUndecryptable when it cannot be decrypted here (the
// other system's form, or another user's or machine's encryption), kMalformed for an unknown form.
SecretStatus SecretOfStored(std::string_view stored, std::string& secret);

}  // namespace desktop::keyfile
