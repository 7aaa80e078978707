#pragma once
// The system's part of the key file (KeyFilePosix.cpp, KeyFileWin32.cpp): reading and writing the
// file so that only its user can read it, and the stored form of a secret.

#include <string>
#include <string_view>

#include "desktop/KeyFile.h"

namespace desktop::keyfile {

struct RawKeyFile {
  KeyFileStatus status = KeyFileStatus::kMissing;  // kOk, kMissing, kUnreadable or kInsecure
  std::string bytes;                               // kOk: the file's bytes
  std::string message;                             // kUnreadable, kInsecure: GBK, naming the file
};

// The file's bytes, refused (Linux) when another user owns it or its mode gives others access.
RawKeyFile ReadProtectedFile(const std::string& path);

// Replaces the file whole with `bytes`, readable by its user only; the folder is made when it is
// missing. False with `message` (GBK, naming the file) when it could not be written.
bool WriteProtectedFile(const std::string& path, std::string_view bytes, std::string& message);

// A secret as the file stores it: "plain:" and the secret on Linux; on Windows "dpapi:" and the
// base64 text of the system's encryption for the current user. Empty when it cannot be encrypted.
std::string StoredSecret(std::string_view secret);

enum class SecretStatus { kOk, kUndecryptable, kMalformed };
// The secret back from its stored form: kUndecryptable when it cannot be decrypted here (the
// other system's form, or another user's or machine's encryption), kMalformed for an unknown form.
SecretStatus SecretOfStored(std::string_view stored, std::string& secret);

}  // namespace desktop::keyfile
