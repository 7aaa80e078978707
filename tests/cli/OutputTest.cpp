// What the command line prints keeps no control character of the text it was given.

#include "cli/Output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cli::LineFeeds;
using cli::WithoutControlCharacters;

TEST(OutputTest, ControlCharactersAreTakenOutAndEverythingElseStays) {
  const struct {
    const char* name;
    std::string text;
    std::string kept;     // LineFeeds::kKeep
    std::string oneLine;  // LineFeeds::kDrop
  } cases[] = {
      {"a terminal title",
       "A\x1b]0;x\x07"
       "B",
       "A]0;xB", "A]0;xB"},
      {"an erase sequence", "\x1b[2J\x1b[1;1HZ", "[2J[1;1HZ", "[2J[1;1HZ"},
      {"every other C0 and DEL",
       std::string("a\0b\x01\x08\x0b\x0c\x0e\x1f\x7f"
                   "c",
                   11),
       "abc", "abc"},
      {"tab stays", "a\tb", "a\tb", "a\tb"},
      {"line ends", "one\r\ntwo\n", "one\ntwo\n", "onetwo"},
      {"a lone carriage return", "100%\rfake", "100%fake", "100%fake"},
      // U+0080, U+009B (the one-character CSI), U+009F; U+00A0 and U+00E9 stay.
      {"C1",
       "x\xc2\x80y\xc2\x9b"
       "2Jz\xc2\x9f\xc2\xa0\xc3\xa9",
       "xy2Jz\xc2\xa0\xc3\xa9", "xy2Jz\xc2\xa0\xc3\xa9"},
      // Continuation bytes 0x80-0x9F inside longer characters are no C1 control: 一 (E4 B8 80),
      // 丛 (E4 B8 9B), 𠀀 (F0 A0 80 80).
      {"Chinese text", "\xe4\xb8\x80\xe4\xb8\x9b\xf0\xa0\x80\x80 商品",
       "\xe4\xb8\x80\xe4\xb8\x9b\xf0\xa0\x80\x80 商品",
       "\xe4\xb8\x80\xe4\xb8\x9b\xf0\xa0\x80\x80 商品"},
      {"a C2 at the end", "a\xc2", "a\xc2", "a\xc2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutControlCharacters(c.text, LineFeeds::kKeep), c.kept);
    EXPECT_EQ(WithoutControlCharacters(c.text, LineFeeds::kDrop), c.oneLine);
  }
}

TEST(OutputTest, ALogLineEndsInOneLineFeed) {
  // GBK in, UTF-8 out.
  EXPECT_EQ(cli::LogLineText("\xbf\xaa\xca\xbc\x1b]0;x\x07\r\n"), "开始]0;x\n");
  EXPECT_EQ(cli::LogLineText("done"), "done\n");
  EXPECT_EQ(cli::LogLineText("a\r\nb\r\n"), "ab\n");
}

}  // namespace
