#pragma once
// The user's own open-platform keys: "keys.ini" beside the options file, a GBK INI file of its own
// holding an ordered list of app key and app secret, which is the credential pool in that order.
//
// The secrets are kept from other users of the machine. On Windows each secret is stored encrypted
// for the current user with the system's data-protection call (a file copied to another account or
// machine cannot be read there). On Linux the file has mode 0600 (in a folder of mode 0700 when
// this code makes the folder), and a file that another user owns or that gives its group or others
// any access is refused until its mode is fixed. On both systems nothing is read or written
// through a symbolic link (on Windows any reparse point) standing at the file's path: it is
// refused, and so is a file of more than 1 MB or anything but a plain file.
//
// A file that cannot be used (unreadable, open to others, not decryptable, not in the format) is
// reported with a message naming it and is never changed or removed by this code. A secret is
// never part of a message; list it with MaskedSecret.

#include <string>
#include <string_view>

#include "platform_api/CredentialPool.h"

namespace desktop {

// "keys.ini" in the folder of the options file (the same separator as the options path uses).
std::string KeyFilePath(const std::string& optionsPath);

enum class KeyFileStatus {
  kOk,             // read; `keys` holds what the file holds (possibly nothing)
  kMissing,        // there is no key file: no keys
  kUnreadable,     // it exists but could not be read (a folder, a FIFO or a device, a file of
                   // more than 1 MB, no permission, an I/O error)
  kInsecure,       // a symbolic link stands there; Linux: its mode gives others access, or
                   // another user owns it
  kUndecryptable,  // a secret cannot be decrypted here (another user, another machine or system)
  kMalformed,      // not in the key file's format
};

struct KeyFileResult {
  KeyFileStatus status = KeyFileStatus::kMissing;
  platform_api::CredentialPool keys;  // in pool order; empty unless kOk
  std::string message;                // GBK, naming the file; empty for kOk and kMissing

  // The keys can be used (or there are none): kOk or kMissing.
  bool Usable() const { return status == KeyFileStatus::kOk || status == KeyFileStatus::kMissing; }
};

// Reads the key file at `path` (UTF-8).
KeyFileResult ReadKeyFile(const std::string& path);

// Replaces the key file whole with `keys` (none: a file without keys), making its folder when it
// is missing (mode 0700 on Linux; a folder that exists keeps its mode: it may be a shared one).
// The file is written to a new file beside it first (mode 0600 on Linux) and renamed over it, so
// an interrupted write leaves the earlier file whole; the new files of writes whose process was
// killed are removed. A symbolic link at the path, or anything but a plain file, is not replaced.
// True when written; otherwise `message` (when given) receives why (GBK, naming the file).
bool WriteKeyFile(const std::string& path, const platform_api::CredentialPool& keys,
                  std::string* message = nullptr);

// A key pair as typed: both trimmed (spaces, tabs, line ends). Empty text when they can be kept and
// `credential` then holds them; otherwise why not (GBK): an empty key or secret, or a character
// that is not printable ASCII or is a space (the gateway takes both as ASCII in the address and the
// signature).
std::string CheckedCredential(std::string_view appKey, std::string_view appSecret,
                              platform_api::ApiCredential& credential);

// Adds the credential at the end of the pool, or replaces the secret of the entry with the same
// app key where it stands. True when it replaced one.
bool PutKey(platform_api::CredentialPool& keys, const platform_api::ApiCredential& credential);
// Removes the entry with that app key (trimmed); false when there is none.
bool RemoveKey(platform_api::CredentialPool& keys, std::string_view appKey);

// A secret as it may be shown: "********", whatever the secret and its length (no character of
// it, so that a shown or listed key gives nothing of the secret away).
std::string MaskedSecret(std::string_view secret);

}  // namespace desktop
