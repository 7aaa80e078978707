/*
 * Computes MD5 and HMAC-SHA1 with OpenSSL's one-shot calls into a buffer of EVP_MAX_MD_SIZE bytes,
 * then spells the `length` bytes written as lower-case hexadecimal through ToHex; a failed call
 * gives empty text.
 */
#include "base/Hash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace base {
namespace {

std::string ToHex(const unsigned char* bytes, unsigned int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, so byte 0x3F becomes "3f".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace

std::string Md5Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest reports success as 1; any other result gives empty text.
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return ToHex(digest, length);
}

std::string HmacSha1Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
           &length) == nullptr) {
    return {};
  }
  return ToHex(digest, length);
}

}  // namespace base
