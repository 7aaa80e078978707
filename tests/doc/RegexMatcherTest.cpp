/*
 * Exercises RegexMatcher, which compiles a pattern with Create and then records every match of a
 * text through Execute, including each match's capture groups. The recorded list is read back
 * through MatchCount, MatchText, SubMatch and SubMatchCount, all of them 1-based, and every
 * out-of-range request gives an empty string. Texts are GBK bytes built by base::Gbk, and the
 * tests show that matching steps over characters rather than bytes. Create must come before
 * Execute or Replace. A new Create drops the earlier matches, and each Execute replaces them.
 */
#include "doc/RegexMatcher.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"

namespace doc {
namespace {

// The program's own patterns, as written in its source.
const std::string kImgPattern = "<IMG .*?\"http://(.*?)\".*?>";
// Attribute values in the descriptions are wrapped in doubled quotes, so the pattern expects two
// quotes on each side of the address.
const std::string kBackgroundPattern = "background=\"\"http://(.*?)\"\"";
const std::string kCjkPattern = "([\\u4e00-\\u9fa5])";

// The three tags are written as IMG, img and Img, and all three match because Create ignores
// letter case by default. The two-byte GBK characters inside the first address stay inside the
// lazy group.
TEST(RegexMatcher, FindsPictureReferencesInGbkDescriptions) {
  const std::string description = base::Gbk(
      "<P>说明<IMG src=\"http://a/图.jpg\"></P><img alt=\"\" src=\"http://b/c.png\" />"
      "<Img  border=0 src=\"http://c/d.gif\" align=center>尾");
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create(kImgPattern));
  EXPECT_EQ(matcher.Execute(description), 3);
  EXPECT_EQ(matcher.MatchCount(), 3);
  EXPECT_EQ(matcher.SubMatchCount(), 1);
  // Match and group numbers both start at 1, so (1, 1) is the first group of the first match.
  EXPECT_EQ(matcher.SubMatch(1, 1), base::Gbk("a/图.jpg"));
  EXPECT_EQ(matcher.MatchText(1), base::Gbk("<IMG src=\"http://a/图.jpg\">"));
  EXPECT_EQ(matcher.SubMatch(2, 1), "b/c.png");
  EXPECT_EQ(matcher.SubMatch(3, 1), "c/d.gif");
  // Match 4 of three, group 2 of a one-group pattern, and the numbers 0 and -1 all read as empty
  // strings rather than failing.
  EXPECT_EQ(matcher.SubMatch(4, 1), "");
  EXPECT_EQ(matcher.MatchText(4), "");
  EXPECT_EQ(matcher.SubMatch(1, 2), "");
  EXPECT_EQ(matcher.SubMatch(0, 1), "");
  EXPECT_EQ(matcher.SubMatch(1, 0), "");
  EXPECT_EQ(matcher.MatchText(-1), "");
}

TEST(RegexMatcher, TagsDoNotSpanLineFeeds) {
  // "." stops at a line feed, so a tag cut by one is not a picture reference.
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create(kImgPattern));
  EXPECT_EQ(matcher.Execute("<img \nsrc=\"http://a/b.jpg\">"), 0);
  // Each line holds a whole tag, so both tags are found even though a line feed lies between them.
  EXPECT_EQ(matcher.Execute("<img src=\"http://a/b.jpg\">\n<img src=\"http://c/d.jpg\">"), 2);
  // A lone carriage return is an ordinary character (descriptions keep them).
  EXPECT_EQ(matcher.Execute("<img \rsrc=\"http://a/b.jpg\">"), 1);
}

// The matcher treats only a dot outside brackets as "any character but line feed". Dots inside
// brackets and escaped dots stay literal.
TEST(RegexMatcher, DotOutsideBracketsOnly) {
  struct Case {
    const char* pattern;
    const char* text;
    int matches;
  };
  // Example: "a.b" finds "a\rb" and "axb" but not "a\nb", giving 2. "[\\].]" finds both "." and
  // "]" in "a.]", giving 2.
  const Case cases[] = {
      {"a.b", "a\rb a\nb axb", 2}, {"[.]", "a.b", 1},  // a bracketed dot is a dot
      {"[]x.]+", "].x", 1},                            // "]" first in brackets is a member
      {"[^.]", "..", 0},           {"\\.", "a.b", 1},  // an escaped dot is a dot
      {"[\\].]", "a.]", 2},                            // an escaped "]" does not end the brackets
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Create(c.pattern));
    EXPECT_EQ(matcher.Execute(c.text), c.matches) << c.pattern;
  }
}

// The upper-case second tag matches too, since letter case is ignored by default.
TEST(RegexMatcher, FindsBackgroundReferencesWithDoubledQuotes) {
  const std::string description =
      "<td background=\"\"http://x/y.jpg\"\" width=1><TD BACKGROUND=\"\"http://z/w.gif\"\">";
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create(kBackgroundPattern));
  EXPECT_EQ(matcher.Execute(description), 2);
  EXPECT_EQ(matcher.SubMatch(1, 1), "x/y.jpg");
  EXPECT_EQ(matcher.SubMatch(2, 1), "z/w.gif");
}

// Each Chinese character is two GBK bytes. The class matches 图 and 片 whole, giving 2, and the
// full-width comma lies outside the range.
TEST(RegexMatcher, ChineseCharacterClassSeesCharactersNotBytes) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create(kCjkPattern));
  EXPECT_EQ(matcher.Execute(base::Gbk("img/ab图c片d，e.jpg")), 2);
  EXPECT_EQ(matcher.SubMatch(1, 1), base::Gbk("图"));
  EXPECT_EQ(matcher.MatchText(2), base::Gbk("片"));
  // With no match, SubMatchCount drops to 0, so the group count follows the last Execute rather
  // than the pattern.
  EXPECT_EQ(matcher.Execute("http://img.example/abc/ABC_123.jpg"), 0);
  EXPECT_EQ(matcher.SubMatchCount(), 0);
}

TEST(RegexMatcher, EscapesAreTranslatedOnlyWhereTheyStand) {
  struct Case {
    std::string pattern;
    std::string text;
    int matches;
  };
  const Case cases[] = {
      {"\\u0041", "xa", 1},         // a character escape, letter case ignored
      {"\\\\u0041", "\\u0041", 1},  // an escaped backslash followed by the letters u0041
      {"\\\\u0041", "A", 0},
      {"\\u00", "u00", 1},  // without four digits "\u" is the letter u
      {"[\\u0030-\\u0039]+", "ab123", 1},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Create(c.pattern));
    EXPECT_EQ(matcher.Execute(c.text), c.matches) << c.pattern;
  }
}

// The Create arguments after the pattern are ignoreCase, multiline and global. Examples:
// case-sensitive global "a" finds 2 in "aAa", and "\\d" without global stops after the first
// digit. "^b" and "a$" match at the inner line break only when multiline is set.
TEST(RegexMatcher, FlagsDefaultToTrue) {
  struct Case {
    std::string pattern;
    std::string text;
    bool ignoreCase, multiline, global;
    int matches;
  };
  const Case cases[] = {
      {"a", "A", false, false, false, 0},    {"a", "A", true, false, false, 1},
      {"a", "aAa", false, true, true, 2},    {"\\d", "1 2 3", true, true, false, 1},
      {"\\d", "1 2 3", true, true, true, 3}, {"^b", "a\nb", true, true, true, 1},
      {"^b", "a\nb", true, false, true, 0},  {"a$", "a\nb", true, true, true, 1},
      {"a$", "a\nb", true, false, true, 0},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Create(c.pattern, c.ignoreCase, c.multiline, c.global));
    EXPECT_EQ(matcher.Execute(c.text), c.matches)
        << c.pattern << " " << c.ignoreCase << c.multiline << c.global;
  }
  // Omitted flags behave as true.
  RegexMatcher omitted;
  RegexMatcher explicitTrue;
  ASSERT_TRUE(omitted.Create("^X"));
  ASSERT_TRUE(explicitTrue.Create("^X", true, true, true));
  // With the defaults, "^X" ignores case and anchors at each line, and global finds both, giving
  // 2.
  EXPECT_EQ(omitted.Execute("x\nx"), 2);
  EXPECT_EQ(explicitTrue.Execute("x\nx"), 2);
}

TEST(RegexMatcher, CaseAndClassesAreAsciiOnEverySystem) {
  // Beyond ASCII a character has no letter case and is in no class, whatever the system's own
  // character tables say; only [[:unicode:]] takes every character above U+00FF. In ASCII the tab
  // is blank but not printable.
  struct Case {
    const char* pattern;
    const char* text;  // UTF-8, read as GBK
    int matches;
  };
  const Case cases[] = {
      {"\\w", "a_1中", 3},
      {"\\W", "中", 1},
      {"\\d", "7１", 1},
      {"\\s", " \t\n　", 3},
      {"[[:alpha:]]", "zΩ", 1},
      {"[[:upper:]]", "QＡ", 1},
      {"[[:punct:]]", "$、", 1},
      {"[[:print:]]", "\t x", 2},
      {"[[:blank:]]", "\t x", 2},
      {"[[:unicode:]]", "é中a", 1},
      {"\\bx", "中x", 1},
      {"\\uFF21", "ａＡ", 1},
      {"[\\u0410-\\u042F]", "ая", 0},
      {"K", "k", 1},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Create(c.pattern));  // letter case ignored
    EXPECT_EQ(matcher.Execute(base::Gbk(c.text)), c.matches) << c.pattern << " " << c.text;
  }
}

// Shows that a fresh Create clears the recorded matches, and that each Execute replaces them
// whether or not it finds anything.
TEST(RegexMatcher, CreateForgetsAndExecuteReplacesMatches) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.Execute("abc"), 0);  // no pattern yet
  EXPECT_EQ(matcher.Pattern(), "");
  ASSERT_TRUE(matcher.Create("(b)(x)?"));
  EXPECT_EQ(matcher.Pattern(), "(b)(x)?");
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  EXPECT_EQ(matcher.Execute("abcb"), 2);
  EXPECT_EQ(matcher.SubMatchCount(), 2);
  EXPECT_EQ(matcher.SubMatch(1, 1), "b");
  // Group 2 of "(x)?" did not take part in the match, so it reads as empty.
  EXPECT_EQ(matcher.SubMatch(1, 2), "");  // took no part in the match
  EXPECT_EQ(matcher.Execute("bx"), 1);
  EXPECT_EQ(matcher.MatchCount(), 1);
  EXPECT_EQ(matcher.MatchText(1), "bx");
  EXPECT_EQ(matcher.MatchText(2), "");
  EXPECT_EQ(matcher.Execute("zzz"), 0);
  EXPECT_EQ(matcher.MatchText(1), "");
  // Create runs after a successful Execute, and the MatchCount check then shows those matches were
  // dropped.
  ASSERT_TRUE(matcher.Execute("b") == 1 && matcher.Create("q"));
  EXPECT_EQ(matcher.MatchCount(), 0);
}

TEST(RegexMatcher, BadPatternsFindNothing) {
  // Each pattern fails to compile: an unclosed group, an unfinished range, reversed repeat bounds
  // and a trailing backslash.
  for (std::string pattern : {"(", "[\\u4e00-", "a{2,1}", "\\"}) {
    RegexMatcher matcher;
    // Create says the pattern did not compile; the matcher still holds it and finds nothing.
    EXPECT_FALSE(matcher.Create(pattern)) << pattern;
    EXPECT_EQ(matcher.Pattern(), pattern);
    EXPECT_EQ(matcher.Execute("(((["), 0) << pattern;
    EXPECT_EQ(matcher.MatchText(1), "");
    EXPECT_EQ(matcher.SubMatchCount(), 0);
    // Replace gives an empty string, not the input, when no pattern compiled.
    EXPECT_EQ(matcher.Replace("abc", "x"), "");
  }
}

// An empty match still moves the search forward. "x*" on "ab" matches the empty string at offsets
// 0, 1 and 2, giving 3.
TEST(RegexMatcher, EmptyMatchesAdvance) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create("x*"));
  EXPECT_EQ(matcher.Execute("ab"), 3);
  EXPECT_EQ(matcher.Execute(""), 1);
  ASSERT_TRUE(matcher.Create("a|"));
  // "a|" finds "a", then an empty match before 中, then one at the end. That gives 3, not 4,
  // because the search never stops between the two bytes of 中.
  EXPECT_EQ(matcher.Execute(base::Gbk("a中")), 3);
}

// Heavy backtracking on 5000 letters must not throw. Execute reports no matches instead.
TEST(RegexMatcher, PathologicalSearchGivesUpQuietly) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create("(a*)*(b|c*)*d"));
  std::string text(5000, 'a');
  int found = -1;
  EXPECT_NO_THROW(found = matcher.Execute(text));
  EXPECT_EQ(found, 0);
}

TEST(RegexMatcher, ReplaceUsesGroupReferences) {
  struct Case {
    std::string pattern;
    bool global;
    std::string text;
    std::string replacement;
    std::string expected;
  };
  const std::string chinese = base::Gbk("图片");
  // Replace recognises $1 to $9, $& for the whole match, $$ for a dollar sign, and $` and $' for
  // the text before and after the match. Example: replacing "b" in "abc" by "$`|$'" gives "a" +
  // "a|c" + "c" = "aa|cc".
  const Case cases[] = {
      {"(\\w+)@(\\w+)", true, "a@b c@d", "$2@$1", "b@a d@c"},
      {"(\\w+)@(\\w+)", false, "a@b c@d", "$2@$1", "b@a c@d"},
      {"b", true, "abc", "[$&]", "a[b]c"},
      {"b", true, "abc", "$$", "a$c"},
      {"b", true, "abc", "$`|$'", "aa|cc"},
      {"(b)", true, "abc", "$3$0$", "a$3$0$c"},  // unknown references stay as written
      {"(b)", true, "abc", "$10", "ab0c"},       // "$1" followed by 0
      {"([\\u4e00-\\u9fa5])", true, chinese + "x", "<$1>", base::Gbk("<图><片>") + "x"},
      {"z", true, "abc", "$&", "abc"},
      {"(a)|(b)", true, "ab", "[$2]", "[][b]"},
  };
  for (const Case& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Create(c.pattern, true, true, c.global));
    EXPECT_EQ(matcher.Replace(c.text, c.replacement), c.expected) << c.pattern << " " << c.text;
  }
  // Replace runs its own search over the text it is given, and it leaves the three matches
  // recorded from "bbb" untouched.
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Create("b"));
  ASSERT_EQ(matcher.Execute("bbb"), 3);
  EXPECT_EQ(matcher.Replace("abc", "x"), "axc");
  EXPECT_EQ(matcher.MatchCount(), 3);  // Replace keeps the matches
  EXPECT_EQ(RegexMatcher().Replace("abc", "x"), "");
}

// A copied or assigned matcher starts with the source's pattern and matches. After that, Execute
// or Create on either side leaves the other's results as they were.
TEST(RegexMatcher, CopiesShareMatchesUntilEitherChanges) {
  RegexMatcher original;
  ASSERT_TRUE(original.Create("(\\d)"));
  ASSERT_EQ(original.Execute("1 2"), 2);
  RegexMatcher copy(original);
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.SubMatch(2, 1), "2");
  EXPECT_EQ(copy.Pattern(), "(\\d)");

  ASSERT_EQ(original.Execute("7"), 1);
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.Execute("3 4 5"), 3);
  EXPECT_EQ(original.MatchText(1), "7");

  RegexMatcher assigned;
  assigned = copy;
  ASSERT_TRUE(copy.Create("x"));
  EXPECT_EQ(assigned.Pattern(), "(\\d)");
  EXPECT_EQ(assigned.MatchCount(), 3);
  // Self-assignment keeps the three matches.
  assigned = assigned;
  EXPECT_EQ(assigned.MatchCount(), 3);
}

}  // namespace
}  // namespace doc
