/*
 * Tests exporting an ItemList to a list file and importing it back, parsing list-file text into
 * rows, and the status and GBK messages the results give. Each fixture test gets its own fresh
 * directory under the system temp directory, removed afterwards. The tests write raw bytes with
 * WriteFile, call ExportList or ImportList, then compare the bytes read back, the list's rows and
 * the message strings. Lines hold name, id, price and address joined by "||".
 */
#include "items/ListFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include "base/CodePage.h"

namespace items {

// Readable rows in failure messages.
void PrintTo(const ItemRow& row, std::ostream* os) {
  *os << "{" << row.name << " | " << row.price << " | " << row.address << " | " << row.id << "}";
}

namespace {

namespace fs = std::filesystem;

// Holds the per-test directory and byte-exact file helpers that every TEST_F here relies on.
class ListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and different tests from sharing a
    // directory.
    dir_ = fs::temp_directory_path() /
           ("quillark-listfile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first means leftovers from an earlier run with the same process id and test name
    // cannot leak into this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  void WriteFile(const std::string& path, const std::string& bytes) const {
    // Binary mode writes "\r\n", zero bytes and 0x1A exactly as given, with no newline
    // translation.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& path) const {
    // Reads the whole file as bytes; if the file cannot be opened the stream fails and the result
    // is empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(ListFileTest, ExportThenImportGivesTheSameRows) {
  // The rows cover GBK titles, an empty price, a trail byte equal to the separator character and
  // an empty id.
  const std::vector<ItemRow> rows = {
      {base::Gbk("连衣裙 2024 新款"), "128.00", "http://detail.example.test/offer/1001.html",
       "1001"},
      {base::Gbk("毛衣"), "", "http://item.example.test/item.htm?id=2002", "2002"},
      // The last character's trail byte is "|" (0x7C), right before a separator.
      {base::Gbk("包装盒亅"), "3.5", "http://item.example.test/item.htm?id=3003", "3003"},
      {"no id", "1", "http://item.example.test/x", ""},
  };
  // Guards the premise of the third row; without a trailing 0x7C that row would not exercise a "|"
  // right before "||".
  ASSERT_EQ(base::Gbk("亅").back(), '|');
  ItemList source;
  for (const ItemRow& row : rows) source.Append(row);
  const std::string path = PathOf("list.txt");

  const ListFileResult exported = ExportList(source, path);
  ASSERT_TRUE(exported.ok()) << exported.systemError;
  EXPECT_EQ(exported.rows, 4u);
  EXPECT_EQ(ExportMessage(exported, path), base::Gbk("宝贝列表已经成功导出！"));

  ItemList target;
  // This row must be replaced by the import, since the final compare expects exactly the four
  // exported rows.
  target.Append({"old", "", "old", "old"});
  const ListFileResult imported = ImportList(target, path);
  ASSERT_TRUE(imported.ok());
  EXPECT_EQ(imported.rows, 4u);
  EXPECT_EQ(imported.skippedLines, 0u);
  EXPECT_EQ(ImportMessage(imported, path), base::Gbk("已经成功导入宝贝列表！"));
  EXPECT_EQ(target.Rows(), rows);
}

TEST_F(ListFileTest, ExportWritesNameIdPriceAddressAndTrimsTheWholeText) {
  ItemList list;
  // The title starts with three ASCII spaces and then the GBK full-width space.
  list.Append({"   " + base::Gbk("　") + "lead", "", "http://a.test/1", "11"});
  list.Append({"second", "2.00", "http://a.test/2  ", "22"});
  const std::string path = PathOf("out.txt");
  // The old content is longer than the export, so any bytes of it left past the new end would show
  // up as trailing "x" characters.
  WriteFile(path, std::string(1000, 'x'));  // earlier, longer content is replaced

  ASSERT_TRUE(ExportList(list, path).ok());
  // ID comes second; an empty price gives the separator twice in a row; the leading ASCII and
  // full-width spaces of the first title are lost; the final "\r\n" stays.
  EXPECT_EQ(ReadFile(path),
            "lead||11||||http://a.test/1\r\nsecond||22||2.00||http://a.test/2  \r\n");

  ItemList back;
  ASSERT_TRUE(ImportList(back, path).ok());
  ASSERT_EQ(back.Count(), 2u);
  // The round trip gives back the trimmed title, not the original one.
  EXPECT_EQ(back.Row(0), (ItemRow{"lead", "", "http://a.test/1", "11"}));
}

TEST(ListFileTextTest, LinesAndMembers) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<ItemRow> rows;
    std::size_t skipped;
  };
  // The zero-byte case needs the explicit length 23 (11 + 1 + 11); a plain literal would stop at
  // the embedded zero.
  const std::vector<Case> cases = {
      {"crlf lines",
       "n1||1||p1||a1\r\nn2||2||p2||a2\r\n",
       {{"n1", "p1", "a1", "1"}, {"n2", "p2", "a2", "2"}},
       0},
      {"bare line feeds",
       "n1||1||p1||a1\nn2||2||p2||a2\n",
       {{"n1", "p1", "a1", "1"}, {"n2", "p2", "a2", "2"}},
       0},
      {"last line without end", "n1||1||p1||a1", {{"n1", "p1", "a1", "1"}}, 0},
      {"carriage return inside a line stays", "n\r1||1||p||a\r\n", {{"n\r1", "p", "a", "1"}}, 0},
      {"empty lines are skipped", "\r\n\nn||1||p||a\r\n", {{"n", "p", "a", "1"}}, 2},
      {"three members", "n||1||p\r\n", {}, 1},
      {"five members", "n||1||p||a||b\r\n", {}, 1},
      {"empty address: last member dropped", "n||1||p||\r\n", {}, 1},
      {"empty members between separators count", "||1||||a\r\n", {{"", "", "a", "1"}}, 0},
      {"one trailing empty member dropped", "n||1||p||||\r\n", {{"n", "p", "", "1"}}, 0},
      {"zero byte ends a line",
       std::string("n1||1||p||a\0n2||2||p||a", 23),
       {{"n1", "p", "a", "1"}, {"n2", "p", "a", "2"}},
       0},
      {"0x1A ends a line",
       "n1||1||p||a\x1An2||2||p||a",
       {{"n1", "p", "a", "1"}, {"n2", "p", "a", "2"}},
       0},
      {"single bars are text", "n|x||1||p|||a\r\n", {{"n|x", "p", "|a", "1"}}, 0},
  };
  for (const Case& c : cases) {
    // Starting at 99 makes a call that never writes the count fail the check instead of passing by
    // chance with 0.
    std::size_t skipped = 99;
    EXPECT_EQ(RowsOfListFileText(c.text, &skipped), c.rows) << c.what;
    EXPECT_EQ(skipped, c.skipped) << c.what;
  }
}

// Text of which not one line is a row is not a list file: the import says so and leaves the list
// as it was (a front end that writes the list back must not put it in that file's place). A file
// without text empties the list.
TEST_F(ListFileTest, ImportOfAFileWithoutRows) {
  // One MiB of pseudo-random bytes from the fixed seed 9, so every run parses the same text.
  std::string random(1 << 20, '\0');
  std::mt19937 generator(9);
  for (char& c : random) c = static_cast<char>(generator());
  // Premise: no line of the random text parses as a row.
  ASSERT_TRUE(RowsOfListFileText(random).empty());
  std::size_t randomSkipped = 0;
  std::size_t randomEmpty = 0;
  RowsOfListFileText(random, &randomSkipped, &randomEmpty);
  // The expected unreadable count is taken the same way for every case: skipped lines minus empty
  // lines.
  const std::size_t randomLines = randomSkipped - randomEmpty;

  const struct {
    const char* what;
    std::string text;
    ListFileStatus status;
    std::size_t unreadable;
    std::size_t rowsAfter;  // of the two rows the list held
  } cases[] = {
      {"three note lines", "my shop\r\nnotes for later\r\nonly||three||cells\r\n",
       ListFileStatus::kNoRows, 3, 2},
      {"1 MB of random bytes", random, ListFileStatus::kNoRows, randomLines, 2},
      {"a 50 MB single line", std::string(50 << 20, 'x'), ListFileStatus::kNoRows, 1, 2},
      {"a note and empty lines", "\r\nnot a row\r\n\r\n", ListFileStatus::kNoRows, 1, 2},
      {"empty file", "", ListFileStatus::kOk, 0, 0},
      {"empty lines only", "\r\n\n\r\n", ListFileStatus::kOk, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("list.txt");
    WriteFile(path, c.text);
    ItemList list;
    // Two rows before the import show whether it kept the list (count 2) or emptied it (count 0).
    list.Append({"one", "1", "a1", "1"});
    list.Append({"two", "2", "a2", "2"});
    const ListFileResult result = ImportList(list, path);
    EXPECT_EQ(result.status, c.status);
    // No case yields rows, whatever its status.
    EXPECT_EQ(result.rows, 0u);
    EXPECT_EQ(result.UnreadableLines(), c.unreadable);
    EXPECT_EQ(list.Count(), c.rowsAfter);
    // kNoRows messages name the path and the count of unreadable lines; an empty but readable file
    // still gets the path-only NoRowsMessage.
    if (c.status == ListFileStatus::kNoRows) {
      EXPECT_EQ(ImportMessage(result, path),
                base::Gbk("宝贝列表文件中没有宝贝：") + base::Utf8ToGbk(path) + base::Gbk("（") +
                    std::to_string(c.unreadable) + base::Gbk(" 行无法读取）"));
    } else {
      EXPECT_EQ(NoRowsMessage(result, path),
                base::Gbk("宝贝列表文件中没有宝贝：") + base::Utf8ToGbk(path));
    }
  }
}

TEST_F(ListFileTest, ImportSaysHowManyLinesItSkipped) {
  const std::string path = PathOf("list.txt");
  // "note" and the three-member "n3" line are unreadable, and two lines are empty, so 4 lines are
  // skipped, 2 of them empty, and 2 rows are read.
  WriteFile(path, "note\r\nn1||1||p1||a1\r\n\r\nn2||2||p2||a2\r\nn3||3||p3\r\n\r\n");
  ItemList list;
  const ListFileResult result = ImportList(list, path);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.rows, 2u);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(result.skippedLines, 4u);
  EXPECT_EQ(result.emptyLines, 2u);
  EXPECT_EQ(ImportMessage(result, path),
            base::Gbk("已经成功导入宝贝列表！（2 行无法读取，已跳过）"));
  EXPECT_EQ(SkippedLinesMessage(result, path),
            base::Gbk("宝贝列表文件中 2 行无法读取，已跳过：") + base::Utf8ToGbk(path));

  // Empty lines alone are not worth a word.
  WriteFile(path, "n1||1||p1||a1\r\n\r\n");
  const ListFileResult clean = ImportList(list, path);
  EXPECT_EQ(ImportMessage(clean, path), base::Gbk("已经成功导入宝贝列表！"));
  // Only empty lines were skipped, so there is no skipped-lines message at all.
  EXPECT_EQ(SkippedLinesMessage(clean, path), "");
}

TEST_F(ListFileTest, UnreadableFileLeavesTheListAsItWas) {
  // A missing file and a directory both fail to open as a list file.
  for (const std::string& path : {PathOf("missing.txt"), dir_.string()}) {
    ItemList list;
    list.Append({"one", "1", "a1", "1"});
    list.Append({"two", "2", "a2", "2"});
    const ListFileResult result = ImportList(list, path);
    EXPECT_EQ(result.status, ListFileStatus::kCannotOpen) << path;
    EXPECT_FALSE(result.systemError.empty()) << path;
    // The path appears in the message converted to GBK.
    EXPECT_NE(ImportMessage(result, path).find(base::Utf8ToGbk(path)), std::string::npos);
    EXPECT_EQ(list.Count(), 2u) << path;
    EXPECT_EQ(list.Row(1).name, "two") << path;
  }
}

TEST_F(ListFileTest, ExportFailuresAreReported) {
  ItemList list;
  list.Append({"one", "1", "a1", "1"});
#ifdef _WIN32
  // A device name stands for the device there; it is not written through.
  const std::string fifo = PathOf("NUL");
#else
  // Exporting to a FIFO must report kCannotWrite, and the check at the end requires it still to be
  // a FIFO afterwards.
  const std::string fifo = PathOf("fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
#endif
  // Three targets: one inside a missing directory, the test directory itself and the special file.
  for (const std::string& path : {PathOf("no-such-dir/list.txt"), dir_.string(), fifo}) {
    const ListFileResult result = ExportList(list, path);
    EXPECT_EQ(result.status, ListFileStatus::kCannotWrite) << path;
    EXPECT_FALSE(result.systemError.empty()) << path;
    EXPECT_FALSE(ExportMessage(result, path).empty()) << path;
  }
#ifndef _WIN32
  // The FIFO is not swapped for a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo));
#endif
}

#ifndef _WIN32
// A write that breaks off part-way (here at the process's file size limit) must not leave a cut
// list where the earlier one was: the command line writes back the very file it imported.
TEST_F(ListFileTest, ExportThatBreaksOffKeepsTheEarlierFile) {
  const std::string path = PathOf("list.txt");
  const std::string earlier = "kept||1||2.00||http://a.test/1\r\n";
  WriteFile(path, earlier);
  ItemList list;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    list.Append({"row " + n, "1.00", "http://a.test/item.htm?id=" + n, n});
  }

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // A 64-byte limit is far below the text of 200 rows, so the write stops part-way through.
  small.rlim_cur = 64;
  // The default action of SIGXFSZ ends the process, so it is ignored while the limit is in force.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ListFileResult result = ExportList(list, path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result.status, ListFileStatus::kCannotWrite);
  EXPECT_FALSE(result.systemError.empty());
  EXPECT_EQ(ReadFile(path), earlier);
  // Nothing is left behind beside it.
  std::vector<std::string> names;
  // Listing the directory shows that no temporary or partial file was left beside the target.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"list.txt"});

  // Without the limit the same export replaces the file whole.
  ASSERT_TRUE(ExportList(list, path).ok());
  // ListFileText of the same rows is exactly the file content the export must produce.
  EXPECT_EQ(ReadFile(path), ListFileText(list.Rows()));
}

TEST_F(ListFileTest, ExportThroughALinkWritesWhereItPoints) {
  const std::string real = PathOf("real.txt");
  const std::string link = PathOf("link.txt");
  WriteFile(real, "old||1||p||a\r\n");
  // A narrow, known mode on the target lets the last check show that the export kept it.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, link);
  ItemList list;
  list.Append({"new", "2", "b", "2"});
  ASSERT_TRUE(ExportList(list, link).ok());
  // The link itself must stay a link, not be replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  // The row {"new", "2", "b", "2"} is written as name, id, price and address, so both middle
  // fields read "2".
  EXPECT_EQ(ReadFile(real), "new||2||2||b\r\n");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

#endif  // file size limits and symbolic links are Linux matters

TEST_F(ListFileTest, ExportOfAnEmptyListTouchesNothing) {
  const std::string path = PathOf("keep.txt");
  WriteFile(path, "a||1||p||x\r\n");
  ItemList list;
  const ListFileResult result = ExportList(list, path);
  EXPECT_EQ(result.status, ListFileStatus::kNothingToDo);
  EXPECT_EQ(ExportMessage(result, path), "");
  EXPECT_EQ(ReadFile(path), "a||1||p||x\r\n");
  // An empty list written to a path that does not exist is also not ok, and no file is created
  // there.
  EXPECT_FALSE(ExportList(list, PathOf("never.txt")).ok());
  EXPECT_FALSE(fs::exists(PathOf("never.txt")));
}

}  // namespace
}  // namespace items
