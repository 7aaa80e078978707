// List-file import: any bytes written to a file and read back by ImportList, beside the text
// reader it uses. Every line is either a row or a skipped line (empty ones counted apart), a file
// without a single row leaves the list alone, no cell holds a line end, and a list of rows
// exported and imported again gives the same rows (apart from the spaces the export trims off the
// ends of the whole text) when no address is empty.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Text.h"
#include "items/ItemList.h"
#include "items/ListFile.h"

namespace {

// The file every input is written to: one per process, removed at exit.
class ScratchFile {
 public:
  ScratchFile()
      : path_((std::filesystem::temp_directory_path() /
               ("quillark-fuzz-list-" + std::to_string(getpid()) + ".txt"))
                  .string()) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }
  bool Write(std::string_view bytes) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
  }

 private:
  std::string path_;
};

std::size_t LineCount(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\0' && text[end] != '\x1A')
      ++end;
    ++lines;
    start = end + 1;
  }
  return lines;
}

std::size_t EmptyLineCount(std::string_view text) {
  std::size_t empty = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\0' && text[end] != '\x1A')
      ++end;
    // A carriage return before a line feed is not part of the line.
    const bool onlyReturn =
        end == start + 1 && text[start] == '\r' && end < text.size() && text[end] == '\n';
    if (end == start || onlyReturn) ++empty;
    start = end + 1;
  }
  return empty;
}

bool HoldsLineEnd(const std::string& cell) {
  return cell.find_first_of(std::string_view("\n\0\x1A", 3)) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t skipped = 0;
  std::size_t empty = 0;
  const std::vector<items::ItemRow> rows = items::RowsOfListFileText(text, &skipped, &empty);
  FUZZ_CHECK(rows.size() + skipped == LineCount(text));
  FUZZ_CHECK(empty == EmptyLineCount(text));
  for (const items::ItemRow& row : rows) {
    FUZZ_CHECK(!HoldsLineEnd(row.name) && !HoldsLineEnd(row.id) && !HoldsLineEnd(row.price) &&
               !HoldsLineEnd(row.address));
  }

  // The file route gives the same rows, except that text of which not one line is a row leaves
  // the list as it was.
  static const ScratchFile scratch;
  if (scratch.Write(text)) {
    const std::vector<items::ItemRow> before = {{"kept", "1", "a", "1"}};
    items::ItemList list;
    list.Append(before.front());
    const items::ListFileResult result = items::ImportList(list, scratch.Path());
    FUZZ_CHECK(result.rows == rows.size());
    FUZZ_CHECK(result.skippedLines == skipped && result.emptyLines == empty);
    if (rows.empty() && skipped > empty) {
      FUZZ_CHECK(result.status == items::ListFileStatus::kNoRows);
      FUZZ_CHECK(list.Rows() == before);
    } else {
      FUZZ_CHECK(result.ok());
      FUZZ_CHECK(list.Rows() == rows);
    }
  }

  // Export and import again.
  if (rows.empty()) return 0;
  for (const items::ItemRow& row : rows) {
    if (row.address.empty()) return 0;
    for (const std::string* cell : {&row.name, &row.id, &row.price, &row.address}) {
      // A double-byte character whose trail byte is "|" can leave "||" inside a cell.
      if (cell->find("||") != std::string::npos) return 0;
    }
  }
  if (base::Trim(rows.back().address).empty()) return 0;
  const std::vector<items::ItemRow> again = items::RowsOfListFileText(items::ListFileText(rows));
  FUZZ_CHECK(again.size() == rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    items::ItemRow expected = rows[i];
    if (i == 0) expected.name = again[i].name;
    if (i + 1 == rows.size()) expected.address = again[i].address;
    FUZZ_CHECK(again[i] == expected);
  }
  FUZZ_CHECK(rows.front().name.ends_with(again.front().name));
  FUZZ_CHECK(rows.back().address.starts_with(again.back().address));
  return 0;
}
