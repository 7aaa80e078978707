#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>

#include "base/Hash.h"

// Digests through the Windows cryptography functions (CNG).

namespace base {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// The key bytes; an empty key still needs a pointer.
PUCHAR Secret(std::string_view key) {
  static unsigned char none = 0;
  return key.empty() ? &none : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
}

// The digest of `data` with `algorithm` (keyed when `key` is given), or empty text when the system
// refused a step.
std::string Digest(LPCWSTR algorithm, bool keyed, std::string_view key, std::string_view data) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr,
                                                  keyed ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0))) {
    return {};
  }
  std::string result;
  DWORD digestSize = 0;
  ULONG got = 0;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCRYPT_SUCCESS(BCryptGetProperty(provider, BCRYPT_HASH_LENGTH,
                                       reinterpret_cast<PUCHAR>(&digestSize), sizeof digestSize,
                                       &got, 0)) &&
      digestSize <= 64 &&
      BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, keyed ? Secret(key) : nullptr,
                                      keyed ? static_cast<ULONG>(key.size()) : 0, 0))) {
    unsigned char digest[64];
    bool ok = true;
    // Fed in pieces: a ULONG counts at most 4 GiB.
    for (std::size_t at = 0; ok && at < data.size();) {
      const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(data.size() - at, 1u << 30));
      ok = BCRYPT_SUCCESS(BCryptHashData(
          hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)), piece, 0));
      at += piece;
    }
    if (ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, digestSize, 0))) {
      result = Hex(digest, digestSize);
    }
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(provider, 0);
  return result;
}

}  // namespace

std::string Md5Hex(std::string_view data) {
  return Digest(BCRYPT_MD5_ALGORITHM, false, {}, data);
}

std::string HmacSha1Hex(std::string_view key, std::string_view message) {
  return Digest(BCRYPT_SHA1_ALGORITHM, true, key, message);
}

}  // namespace base
