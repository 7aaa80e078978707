#include <gtest/gtest.h>

#include "base/CodePage.h"

namespace {

TEST(CodePage, GbkRoundTripsThroughUtf8Utf16AndUtf32) {
  const std::string utf8 = "宝贝ID 123 “引号”";
  const std::string gbk = base::Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.substr(0, 4), "\xB1\xA6\xB1\xB4");  // 宝贝
  EXPECT_EQ(base::GbkToUtf8(gbk), utf8);
  EXPECT_EQ(base::Utf16LeToGbk(base::GbkToUtf16Le(gbk)), gbk);
  EXPECT_EQ(base::Utf32ToGbk(base::GbkToUtf32(gbk)), gbk);
  EXPECT_EQ(base::GbkToUtf32(gbk).substr(0, 2), U"宝贝");
  EXPECT_EQ(base::GbkToUtf16Le("ap"), std::string("a\0p\0", 4));
}

TEST(CodePage, CharactersTheTargetLacksBecomeQuestionMarks) {
  // U+1F600 and the Korean syllable have no GBK form.
  EXPECT_EQ(base::Utf8ToGbk("a😀b한c"), "a?b?c");
  EXPECT_EQ(base::Utf32ToGbk(U"x\U0001F600y"), "x?y");
}

TEST(CodePage, BrokenInputNeverThrowsAndKeepsTheRest) {
  // A lone lead byte at the end and an invalid UTF-8 byte in the middle.
  EXPECT_EQ(base::GbkToUtf8("ab\xB1"), "ab?");
  EXPECT_EQ(base::Utf8ToGbk("a\xFF"
                            "b"),
            "a?b");
  EXPECT_EQ(base::GbkToUtf8(""), "");
  EXPECT_EQ(base::GbkToUtf16Le(""), "");
  // Odd number of UTF-16 bytes: the cut-off unit becomes "?".
  EXPECT_EQ(base::Utf16LeToGbk(std::string("a\0b", 3)), "a?");
}

}  // namespace
