#pragma once
// Digests through OpenSSL on Linux and the system's cryptography functions (CNG) on Windows. Key,
// message and data are taken byte for byte.

#include <string>
#include <string_view>

namespace base {

// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

// HMAC (RFC 2104) over SHA-1 as 40 lower-case hexadecimal digits.
std::string HmacSha1Hex(std::string_view key, std::string_view message);

}  // namespace base
