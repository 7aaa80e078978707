/*
 * Checks the hex digest helpers against fixed expected outputs: MD5 of empty and three-byte input,
 * and HMAC-SHA1 with a 20-byte binary key, a short text key, and an 80-byte key longer than the
 * hash's block.
 */
#include <gtest/gtest.h>

#include "base/Hash.h"

namespace {

TEST(Hash, Md5KnownVectors) {
  EXPECT_EQ(base::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(base::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// RFC 2202, HMAC-SHA1 test cases 1, 2 and 6.
TEST(Hash, HmacSha1Rfc2202) {
  struct Case {
    std::string key, message, digest;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  // Each digest is compared as a whole lowercase hex string, so a wrong letter case or a truncated
  // digest fails as well as a wrong value.
  for (const Case& c : cases) EXPECT_EQ(base::HmacSha1Hex(c.key, c.message), c.digest);
}

}  // namespace
