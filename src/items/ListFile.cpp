/*
 * Converts between an ItemList and its plain text file, and builds the GBK messages a front end
 * shows for the outcome. Export takes a snapshot of the rows, joins them into one text and hands
 * it to base::ReplaceFileWhole. Import reads the whole file through base::ReadFileBytes, parses it
 * into rows while counting lines it could not use, and only then replaces the list with Assign.
 * Both return a ListFileResult whose status and counts drive the message functions.
 */
#include "items/ListFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/CodePage.h"
#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/Text.h"

namespace items {
namespace {

constexpr std::string_view kSeparator = "||";

bool EndsLine(char c) {
  // The byte 0x1A and a zero byte end a line just like a line feed; text after them continues as
  // the next line.
  return c == '\n' || c == '\0' || c == '\x1A';
}

// Splits at every "||"; the search steps over double-byte characters, so a character whose trail
// byte is "|" right before a separator does not shift the split. An empty member after the last
// separator is dropped.
std::vector<std::string_view> SplitMembers(std::string_view line) {
  std::vector<std::string_view> members;
  std::size_t from = 0;
  bool sawSeparator = false;
  for (;;) {
    const std::size_t at = base::FindNoCase(line, kSeparator, from);
    if (at == std::string_view::npos) break;
    // Example: "a||b||c||d" gives four members. "a||b||c||d||" also gives four, because the empty
    // member after the last separator is dropped, while "a||b||c||" gives only three.
    members.push_back(line.substr(from, at - from));
    from = at + kSeparator.size();
    sawSeparator = true;
  }
  std::string_view last = line.substr(from);
  // A line without any separator yields one member, itself, even when empty, so an empty line
  // counts as one member and is skipped.
  if (!(sawSeparator && last.empty())) members.push_back(last);
  return members;
}

std::string ErrnoText(int error) {
  // An error code of zero has no system text, so a fixed phrase stands in.
  return error ? std::strerror(error) : "unknown error";
}

}  // namespace

std::string ListFileText(const std::vector<ItemRow>& rows) {
  std::string text;
  for (const ItemRow& row : rows) {
    // The cells are written in the order name, ID, price, address, which differs from the field
    // order of ItemRow; RowsOfListFileText reads them back in this same order.
    text += row.name;
    text += kSeparator;
    text += row.id;
    text += kSeparator;
    text += row.price;
    text += kSeparator;
    text += row.address;
    text += "\r\n";
  }
  return base::Trim(text);
}

std::vector<ItemRow> RowsOfListFileText(std::string_view text, std::size_t* skippedLines,
                                        std::size_t* emptyLines) {
  std::vector<ItemRow> rows;
  std::size_t skipped = 0;
  std::size_t empty = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && !EndsLine(text[end])) ++end;
    std::string_view line = text.substr(start, end - start);
    // The carriage return is dropped only when the line ended at a line feed; a line ended by a
    // zero byte or 0x1A keeps it.
    if (end < text.size() && text[end] == '\n' && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // Steps past the terminator; a text that ends with a terminator yields no extra empty line,
    // since the loop stops at the end.
    start = end + 1;

    const std::vector<std::string_view> members = SplitMembers(line);
    if (members.size() != 4) {
      ++skipped;
      // Only lines that are empty after dropping the carriage return count as empty; a line of
      // spaces counts as unreadable.
      if (line.empty()) ++empty;
      continue;
    }
    // File member order name, ID, price, address maps to ItemRow's name, price, address, id, hence
    // indices 0, 2, 3, 1.
    rows.push_back(ItemRow{std::string(members[0]), std::string(members[2]),
                           std::string(members[3]), std::string(members[1])});
  }
  if (skippedLines) *skippedLines = skipped;
  if (emptyLines) *emptyLines = empty;
  return rows;
}

ListFileResult ExportList(const ItemList& list, const std::string& utf8Path) {
  ListFileResult result;
  // A single copy taken under the list's lock, so the file holds one consistent state even while
  // scanners append.
  const std::vector<ItemRow> rows = list.Rows();
  if (rows.empty()) {
    result.status = ListFileStatus::kNothingToDo;
    return result;
  }
  const int error = base::ReplaceFileWhole(utf8Path, ListFileText(rows));
  if (error != 0) {
    result.status = ListFileStatus::kCannotWrite;
    result.systemError = ErrnoText(error);
    return result;
  }
  // The row count is filled only on success.
  result.rows = rows.size();
  return result;
}

ListFileResult ImportList(ItemList& list, const std::string& utf8Path) {
  ListFileResult result;
  // The whole file is read before the list is touched, so a failing file leaves the list as it was.
  std::string text;
  if (const int error = base::ReadFileBytes(utf8Path, text); error != 0) {
    result.status = ListFileStatus::kCannotOpen;
    result.systemError = ErrnoText(error);
    return result;
  }

  std::vector<ItemRow> rows = RowsOfListFileText(text, &result.skippedLines, &result.emptyLines);
  result.rows = rows.size();
  // Text of which not one line is a row is not a list file: the list is not emptied for it, and a
  // front end that writes the list back must not put its rows in that file's place.
  if (rows.empty() && result.UnreadableLines() > 0) {
    result.status = ListFileStatus::kNoRows;
    return result;
  }
  // Assign replaces all rows in one locked step and sends listeners a single reset.
  list.Assign(std::move(rows));
  return result;
}

std::string ExportMessage(const ListFileResult& result, const std::string& utf8Path) {
  switch (result.status) {
    case ListFileStatus::kOk:
      return base::Gbk("宝贝列表已经成功导出！");
    case ListFileStatus::kCannotWrite:
    case ListFileStatus::kCannotOpen:
    case ListFileStatus::kNoRows:
      // The path is converted from UTF-8 so the whole message is GBK.
      return base::Gbk("宝贝列表未能写入文件：") + base::Utf8ToGbk(utf8Path) + base::Gbk("（") +
             base::Utf8ToGbk(result.systemError) + base::Gbk("）");
    case ListFileStatus::kNothingToDo:
      break;
  }
  // kNothingToDo gives an empty text, meaning nothing needs to be shown.
  return {};
}

std::string ImportMessage(const ListFileResult& result, const std::string& utf8Path) {
  switch (result.status) {
    case ListFileStatus::kOk:
      // Empty lines are not mentioned; only skipped lines that held text are counted.
      if (result.UnreadableLines() == 0) return base::Gbk("已经成功导入宝贝列表！");
      return base::Gbk("已经成功导入宝贝列表！（") + std::to_string(result.UnreadableLines()) +
             base::Gbk(" 行无法读取，已跳过）");
    case ListFileStatus::kCannotOpen:
    case ListFileStatus::kCannotWrite:
      return base::Gbk("宝贝列表文件无法读取：") + base::Utf8ToGbk(utf8Path) + base::Gbk("（") +
             base::Utf8ToGbk(result.systemError) + base::Gbk("）");
    case ListFileStatus::kNoRows:
      // The same text is available on its own through NoRowsMessage.
      return NoRowsMessage(result, utf8Path);
    case ListFileStatus::kNothingToDo:
      break;
  }
  return {};
}

std::string NoRowsMessage(const ListFileResult& result, const std::string& utf8Path) {
  std::string message = base::Gbk("宝贝列表文件中没有宝贝：") + base::Utf8ToGbk(utf8Path);
  if (result.UnreadableLines() > 0) {
    message +=
        base::Gbk("（") + std::to_string(result.UnreadableLines()) + base::Gbk(" 行无法读取）");
  }
  return message;
}

std::string SkippedLinesMessage(const ListFileResult& result, const std::string& utf8Path) {
  // Only a successful import that skipped lines holding text gets a message; every other result
  // gives an empty text.
  if (result.status != ListFileStatus::kOk || result.UnreadableLines() == 0) return {};
  return base::Gbk("宝贝列表文件中 ") + std::to_string(result.UnreadableLines()) +
         base::Gbk(" 行无法读取，已跳过：") + base::Utf8ToGbk(utf8Path);
}

}  // namespace items
