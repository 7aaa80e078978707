#pragma once
// The item list text file: one row per line, the cells 名称, ID, 价格, 宝贝地址 joined by "||",
// lines ending in "\r\n", GBK text without header, quoting or escaping. Export trims the whole text
// (so spaces before the first title and after the last line are lost); import splits each line at
// "||" and keeps only lines of exactly four members.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "items/ItemList.h"

namespace items {

enum class ListFileStatus {
  kOk,           // written, or read and put into the list
  kNothingToDo,  // export of an empty list: no file is touched
  kCannotOpen,   // import: the file cannot be opened or read; the list is left as it was
  kCannotWrite,  // export: the file cannot be created or written completely
  kNoRows,       // import: the file holds text but not one row; the list is left as it was
};

struct ListFileResult {
  ListFileStatus status = ListFileStatus::kOk;
  std::size_t rows = 0;          // rows written, or rows imported
  std::size_t skippedLines = 0;  // import: lines that did not split into four members
  std::size_t emptyLines = 0;    // import: of the skipped lines, the empty ones
  std::string systemError;       // the operating system's reason on failure (UTF-8), else empty

  bool ok() const { return status == ListFileStatus::kOk; }
  // Skipped lines that held something: text that is not a row.
  std::size_t UnreadableLines() const { return skippedLines - emptyLines; }
};

// The file text for the rows, already trimmed as a whole.
std::string ListFileText(const std::vector<ItemRow>& rows);
// The rows a file text yields. A line ends at a line feed (a carriage return before it is dropped),
// at a zero byte or at the byte 0x1A; `skippedLines` (optional) counts the lines that were not
// four members, `emptyLines` (optional) the empty ones among them.
std::vector<ItemRow> RowsOfListFileText(std::string_view text, std::size_t* skippedLines = nullptr,
                                        std::size_t* emptyLines = nullptr);

// Writes every row of the list to `utf8Path`, replacing its content only once the whole text is
// written: a failed export leaves the earlier file as it was. An empty list writes nothing.
ListFileResult ExportList(const ItemList& list, const std::string& utf8Path);
// Reads `utf8Path` and replaces the list by its rows as one step. When the file cannot be read, or
// holds text of which not one line is a row (kNoRows), the list keeps its rows. A file without
// text (empty, or empty lines only) empties the list.
ListFileResult ImportList(ItemList& list, const std::string& utf8Path);

// The text a front end shows for a result (GBK): "宝贝列表已经成功导出！" /
// "已经成功导入宝贝列表！" on success (followed by the number of lines skipped when some held
// text), a sentence naming the file and the reason on failure, empty for kNothingToDo.
std::string ExportMessage(const ListFileResult& result, const std::string& utf8Path);
std::string ImportMessage(const ListFileResult& result, const std::string& utf8Path);
// "宝贝列表文件中没有宝贝：" and the file, followed by the number of lines that could not be read
// when there were any (GBK): for an import that gave no row.
std::string NoRowsMessage(const ListFileResult& result, const std::string& utf8Path);
// For an import that skipped lines holding text: how many, and the file (GBK); else empty.
std::string SkippedLinesMessage(const ListFileResult& result, const std::string& utf8Path);

}  // namespace items
