#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/CodePage.h"
#include "base/Text.h"

namespace {

using base::Gbk;

TEST(Text, TrimRemovesAsciiAndFullWidthSpacesOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  ab  ", "ab"},
      {Gbk("　 宝贝　"), Gbk("宝贝")},
      {"\tab\r\n", "\tab\r\n"},
      {"   ", ""},
      {"", ""},
      {Gbk(" 　"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::Trim(c.in), c.out) << c.in;
}

TEST(Text, PageTextOfReplacesZeroBytes) {
  EXPECT_EQ(base::PageTextOf(std::string("a\0b\0", 4)), "a b ");
}

TEST(Text, ExtractBetween) {
  struct Case {
    std::string text, start, end, expected;
  };
  const Case cases[] = {
      {"<title>Shop</title>", "<title>", "</title>", "Shop"},
      // Markers compare ASCII letters without regard to case.
      {"<TITLE>Shop</Title>", "<title>", "</title>", "Shop"},
      // The first end after the start.
      {"a[1]b[2]", "[", "]", "1"},
      // A missing marker or an empty end gives empty text.
      {"a[1]", "(", "]", ""},
      {"a[1]", "[", ")", ""},
      {"a[1]", "[", "", ""},
      // An empty start is found at the first character of a non-empty text.
      {"abc&def", "", "&", "abc"},
      {"", "", "&", ""},
      // "#引号" in a marker stands for a double quote.
      {"offer_id:\"123\",x", Gbk("offer_id:#引号"), Gbk("#引号,"), "123"},
      // GBK characters are stepped over as units: the trail byte 0x5B ("[") of 臂 (B1 5B)
      // must not be taken for the marker.
      {"\xB1\x5B"
       "x[y]",
       "[", "]", "y"},
      // A trail byte equal to an ASCII letter is compared exactly, not without case:
      // 癮 is F1 62 ("b"), and "B" must not match inside it.
      {"\xF1\x62"
       "Bz!",
       "B", "!", "z"},
      {Gbk("共搜索到<em>12</span></em>个符合条件的产品"), Gbk("共搜索到<em>"),
       Gbk("</span></em>个符合条件的产品"), "12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::ExtractBetween(c.text, c.start, c.end), c.expected)
        << c.text << " | " << c.start << " | " << c.end;
  }
}

TEST(Text, FindNoCaseStartsOnlyOnCharacterBoundaries) {
  const std::string text = "\xB1\x5B[";  // 臂 then "["
  EXPECT_EQ(base::FindNoCase(text, "["), 2u);
  EXPECT_EQ(base::FindNoCase("abcABC", "C", 3), 5u);
  EXPECT_EQ(base::FindNoCase("abc", "abcd"), std::string_view::npos);
}

TEST(Text, NumberAndIntegerOfText) {
  struct Case {
    std::string text;
    double number;
    int integer;
  };
  const Case cases[] = {
      {"12", 12, 12},
      {"  3.5元", 3.5, 3},
      {Gbk("１２．５"), 12.5, 12},  // full-width digits and point
      {Gbk("－７"), -7, -7},        // full-width minus
      {"abc", 0, 0},
      {"", 0, 0},
      {"0.00000001", 0, 0},  // |x| <= 1e-7 counts as zero
      {"-0.0000001", 0, 0},
      {"0.000001", 0.000001, 0},
      {"1e3", 1000, 1},
      {"99999999999", 99999999999.0, 2147483647},
      // Only a decimal number is read: no hexadecimal, infinity or NaN forms.
      {"0x10", 0, 0},
      {"inf", 0, 0},
      {"-Infinity", 0, 0},
      {"nan", 0, 0},
      {" \t+1.5e2x", 150, 1},
      {"-.5e-1", -0.05, 0},
      {"7.e", 7, 7},
      {"1e+", 1, 1},
      {".", 0, 0},
      // Out of the range of a double: infinite when too large, zero when too small, whichever
      // way the exponent points.
      {"1e999", HUGE_VAL, 1},
      {"-2e400", -HUGE_VAL, -2},
      {"+1" + std::string(400, '0') + "e-50", HUGE_VAL, INT_MAX},
      {"1e-400", 0, 1},
      {"0." + std::string(400, '0') + "1e50", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(base::NumberOf(c.text), c.number) << c.text;
    EXPECT_EQ(base::IntegerOf(c.text), c.integer) << c.text;
  }
}

TEST(Text, ReplaceAllIsExactAndLeftToRight) {
  EXPECT_EQ(base::ReplaceAll("|*|a|*||*|", "|*|", "\""), "\"a\"\"");
  EXPECT_EQ(base::ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(base::ReplaceAll("abc", "", "x"), "abc");
}

TEST(Text, GbkEditsStepOverDoubleByteCharacters) {
  // 亅 is 81 7C: its second byte is "|". 癮 is F1 62: its second byte is "b".
  const std::string bar = "\x81\x7C";
  EXPECT_EQ(base::ReplaceAllGbk(bar + "*|a|", "|", " "), bar + "* a ");
  EXPECT_EQ(base::ReplaceAllGbk(bar + "*|", "|*|", "\""), bar + "*|");
  EXPECT_EQ(base::ReplaceAllGbkNoCase("\xF1\x62"
                                      "B-b",
                                      "b", "x"),
            "\xF1\x62"
            "x-x");
  EXPECT_EQ(base::ReplaceAllGbk("abc", "", "x"), "abc");
  EXPECT_TRUE(base::ContainsGbk("img.taobao.com", "taobao"));
  EXPECT_FALSE(base::ContainsGbk("img.TAOBAO.com", "taobao"));
  EXPECT_FALSE(
      base::ContainsGbk("\xF1\x62"
                        "x",
                        "bx"));
  EXPECT_EQ(base::RemoveAsciiCharacters(Gbk("a/b.c 臂:%") + bar, "/\\.% :|"), Gbk("abc臂") + bar);
}

}  // namespace
