/*
 * Checks ReadIniValue and WriteIniValue on files written and read byte for byte through the
 * TempDir helpers. Reads ignore letter case, surrounding spaces, one pair of matching quotes and
 * the kind of line end, and give an empty string for anything missing. A write changes only the
 * line it targets or appends what is needed in CRLF form, and it fails rather than make a missing
 * folder.
 */
#include "desktop/IniFile.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "support/TempDir.h"

namespace desktop {
namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

TEST(IniFileTest, MissingFileReadsEmpty) {
  TempDir dir;
  // A missing file reads the same as a missing key, an empty string.
  EXPECT_EQ(ReadIniValue(dir.File("none.ini"), "DL_PIC", "download"), "");
}

TEST(IniFileTest, ReadsValuesLikeThePrivateProfileFunctions) {
  struct Case {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
  };
  // Only the first section of a given name is searched, only the first "=" splits name from value,
  // and a quote without its partner stays in the value.
  const Case cases[] = {
      {"plain", "[DL_PIC]\r\ndownload=1\r\n", "DL_PIC", "download", "1"},
      {"names ignore letter case", "[dl_pic]\r\nDownLoad=1\r\n", "DL_PIC", "download", "1"},
      {"spaces around name and value", "[ DL_PIC ]\r\n  fall =  2  \r\n", "DL_PIC", "fall", "2"},
      {"double quotes dropped", "[A]\r\nk=\"x y\"\r\n", "A", "k", "x y"},
      {"single quotes dropped", "[A]\r\nk='x'\r\n", "A", "k", "x"},
      {"unmatched quote kept", "[A]\r\nk=\"x\r\n", "A", "k", "\"x"},
      {"bare line feeds", "[A]\nk=v\n", "A", "k", "v"},
      {"no line end at the end", "[A]\r\nk=v", "A", "k", "v"},
      {"missing key", "[A]\r\nk=v\r\n", "A", "other", ""},
      {"missing section", "[A]\r\nk=v\r\n", "B", "k", ""},
      {"key of another section", "[A]\r\nk=v\r\n[B]\r\nj=w\r\n", "B", "k", ""},
      {"comment line", "[A]\r\n;k=v\r\nk=w\r\n", "A", "k", "w"},
      {"first section of a name", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", "1"},
      {"empty value", "[A]\r\nk=\r\n", "A", "k", ""},
      {"GBK value", base::Gbk("[DL_PIC]\r\ndownload=真\r\n"), "DL_PIC", "download",
       base::Gbk("真")},
      {"equals sign inside the value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
  };
  TempDir dir;
  const std::string path = dir.File("options.ini");
  for (const Case& c : cases) {
    // Each case overwrites the same file, so no case sees another's contents.
    WriteBytes(path, c.file);
    EXPECT_EQ(ReadIniValue(path, c.section, c.key), c.expected) << c.name;
  }
}

TEST(IniFileTest, WritingOneKeyKeepsTheRestOfTheFile) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  // An existing line keeps its line end and the section keeps its written case while the key takes
  // the caller's spelling; a new key goes right after the section's last entry, before a blank
  // line; a last line without a line end gets CRLF before a new section is appended.
  const Case cases[] = {
      {"new file", "", "SAVE", "type", "5", "[SAVE]\r\ntype=5\r\n"},
      {"replace a value, other lines untouched", "; note\n[SAVE]\ntype=4\nx = 1 \n", "SAVE", "type",
       "5", "; note\n[SAVE]\ntype=5\nx = 1 \n"},
      {"new key after the section's last entry",
       "[DL_PIC]\r\ndownload=1\r\n\r\n[SAVE]\r\ntype=4\r\n", "DL_PIC", "fall", "3",
       "[DL_PIC]\r\ndownload=1\r\nfall=3\r\n\r\n[SAVE]\r\ntype=4\r\n"},
      {"new section at the end", "[DL_PIC]\r\ndownload=1", "SAVE", "type", "4",
       "[DL_PIC]\r\ndownload=1\r\n[SAVE]\r\ntype=4\r\n"},
      {"section matched without regard to case", "[save]\r\nTYPE=4\r\n", "SAVE", "type", "5",
       "[save]\r\ntype=5\r\n"},
  };
  TempDir dir;
  const std::string path = dir.File("options.ini");
  for (const Case& c : cases) {
    // Removed first so that the "new file" case starts with no file at all.
    std::filesystem::remove(path);
    if (!c.before.empty()) WriteBytes(path, c.before);
    ASSERT_TRUE(WriteIniValue(path, c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(ReadBytes(path), c.after) << c.name;
    // Each write must also read back through ReadIniValue.
    EXPECT_EQ(ReadIniValue(path, c.section, c.key), c.value) << c.name;
  }
}

// Unlike WriteConnectionChoice, this call makes no folders, so it fails and leaves nothing behind.
TEST(IniFileTest, WriteIntoMissingFolderFails) {
  TempDir dir;
  const std::string path = dir.File("missing/options.ini");
  EXPECT_FALSE(WriteIniValue(path, "SAVE", "type", "5"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace desktop
