// Description-picture folders on Windows: titles that hold characters Windows refuses in names,
// end in dots or spaces, or are device names give a folder name that Windows takes, that no other
// title shares and that is the same in every run. The rules are plain text rules, checked on both
// systems; the Windows build applies them to every folder it makes.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/CodePage.h"
#include "base/FileNames.h"
#include "base/Hash.h"
#include "base/Text.h"
#include "run/Pictures.h"

namespace run {
namespace {

std::string Tail(std::string_view original) {
  return "-" + base::Md5Hex(original).substr(0, 8);
}

TEST(WindowsFolderName, RefusedNamesBecomeSafeUniqueAndStable) {
  const std::string cup = base::Gbk("杯子");
  struct Case {
    std::string name;
    std::string expected;  // before the tail; the tail follows when `changed`
    bool changed;
  };
  const Case cases[] = {
      {cup, cup, false},
      {"plain-name_1", "plain-name_1", false},
      {cup + "<b>", cup + "b", true},
      {"a\"b|c?d*e", "abcde", true},
      {"tab\there", "tabhere", true},
      {std::string("bell\x07") + cup, "bell" + cup, true},
      {"ends.", "ends", true},
      {"ends. . ", "ends", true},
      {"CON", "CON", true},
      {"con", "con", true},
      {"Com7", "Com7", true},
      {"LPT1", "LPT1", true},
      {"NUL.txt", "NUL", true},
      {"COM10", "COM10", false},
      {"CONSOLE", "CONSOLE", false},
      {"???", "", true},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = WindowsFolderName(c.name, c.name);
    std::string expected = c.expected + (c.changed ? Tail(c.name) : "");
    if (c.name == "NUL.txt") expected += ".txt";  // the tail goes before the extension
    EXPECT_EQ(name, expected);
    EXPECT_EQ(WindowsFolderName(c.name, c.name), name);  // the same in every run
    EXPECT_TRUE(seen.insert(name).second) << "shared by two titles: " << name;
    // Nothing Windows refuses is left, and no device name.
    for (std::size_t i = 0; i < name.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(name[i]);
      if (base::IsGbkLeadByte(byte) && i + 1 < name.size()) {
        ++i;
        continue;
      }
      EXPECT_FALSE(base::IsForbiddenWindowsNameByte(byte)) << name;
    }
    EXPECT_FALSE(base::IsReservedWindowsName(name));
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.back(), '.');
    EXPECT_NE(name.back(), ' ');
  }
}

TEST(WindowsFolderName, TitlesThatDifferOnlyInRefusedCharactersKeepFoldersOfTheirOwn) {
  EXPECT_NE(WindowsFolderName("a<b", "a<b"), WindowsFolderName("a>b", "a>b"));
  EXPECT_NE(WindowsFolderName("a<b", "a<b"), WindowsFolderName("ab", "ab"));
}

TEST(WindowsFolderName, TrailBytesOfChineseCharactersAreNotRefusedCharacters) {
  // "亅" is 0x81 0x7C in GBK: its second byte is "|" when read alone, and it stays whole.
  const std::string character = "\x81\x7C";
  EXPECT_EQ(base::GbkToUtf8(character), "亅");
  EXPECT_EQ(WindowsFolderName(character + "x", character + "x"), character + "x");
}

#ifdef _WIN32
TEST(WindowsFolderName, TheWindowsBuildMakesItsDescriptionFoldersSo) {
  EXPECT_EQ(DescriptionFolderOnDisk("CON"), "CON" + Tail("CON"));
  EXPECT_EQ(DescriptionFolderOnDisk("a|b"), "ab" + Tail("a|b"));
}
#else
TEST(WindowsFolderName, TheLinuxBuildKeepsItsFolderNames) {
  EXPECT_EQ(DescriptionFolderOnDisk("CON"), "CON");
  EXPECT_EQ(DescriptionFolderOnDisk("a|b"), "a|b");
}
#endif

}  // namespace
}  // namespace run
