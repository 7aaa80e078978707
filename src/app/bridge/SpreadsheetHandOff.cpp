/*
 * Writes the item rows into an .xlsx workbook with libxlsxwriter and opens it with the desktop's
 * program. WriteItemWorkbook carries one lxw_error through every call, so the first failure stops
 * all further writes, and the file is deleted on any failure. SpreadsheetHandOff::Open writes into
 * "temp.xlsx.part", swaps it over temp.xlsx with ReplaceFileWith, then opens it through the test
 * opener or OpenWithAssociatedProgram. Each failing step shows a message through Dialogs and
 * returns false.
 */
#include "app/bridge/SpreadsheetHandOff.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <cstdio>

#include "app/bridge/Dialogs.h"
#include "app/system/DesktopFiles.h"
#include "base/CodePage.h"

namespace app {
namespace {

// UTF-8 header texts; the index is the column number written in the header row.
const char* const kHeaders[] = {"宝贝名称", "宝贝价格", "宝贝地址"};

QString ReasonOf(lxw_error error) {
  return QString::fromUtf8(lxw_strerror(error));
}

}  // namespace

bool WriteItemWorkbook(const std::string& path, const std::vector<items::ItemRow>& rows,
                       QString* error) {
  // Stores the reason only when the caller asked for one, and always yields false, so each failure
  // path is a single return.
  const auto fail = [error](const QString& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (workbook == nullptr) return fail(QStringLiteral("无法创建工作簿"));
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  lxw_format* text = workbook_add_format(workbook);
  // "@" is the spreadsheet text number format, so digit strings are not turned into numbers.
  format_set_num_format(text, "@");

  // Columns A to C are text columns as a whole, so cells typed in later stay text as well.
  lxw_error result = worksheet_set_column(sheet, 0, 0, 40, text);
  // Each later call runs only while every earlier one succeeded; the widths are 40, 12 and 50 for
  // columns A, B and C.
  if (result == LXW_NO_ERROR) result = worksheet_set_column(sheet, 1, 1, 12, text);
  if (result == LXW_NO_ERROR) result = worksheet_set_column(sheet, 2, 2, 50, text);
  for (lxw_col_t col = 0; col < 3 && result == LXW_NO_ERROR; ++col)
    result = worksheet_write_string(sheet, 0, col, kHeaders[col], text);
  // Row 0 holds the headers, so the first item lands in row index 1, which is sheet row 2.
  lxw_row_t row = 1;
  for (const items::ItemRow& item : rows) {
    if (result != LXW_NO_ERROR) break;
    // The rows hold GBK text, while the library takes UTF-8.
    const std::string cells[] = {base::GbkToUtf8(item.name), base::GbkToUtf8(item.price),
                                 base::GbkToUtf8(item.address)};
    for (lxw_col_t col = 0; col < 3 && result == LXW_NO_ERROR; ++col)
      result = worksheet_write_string(sheet, row, col, cells[col].c_str(), text);
    ++row;
  }
  if (result != LXW_NO_ERROR) {
    workbook_close(workbook);  // frees the workbook; the half-written file is removed below
    std::remove(path.c_str());
    return fail(ReasonOf(result));
  }
  // Closing is where the file is actually assembled and saved, so it can fail even after every
  // write succeeded.
  result = workbook_close(workbook);
  if (result != LXW_NO_ERROR) {
    std::remove(path.c_str());
    return fail(ReasonOf(result));
  }
  return true;
}

SpreadsheetHandOff::SpreadsheetHandOff(QString directory, Dialogs& dialogs)
    : directory_(std::move(directory)), dialogs_(dialogs) {}

QString SpreadsheetHandOff::FilePath() const {
  // The fixed name is ASCII, so Latin-1 decoding is exact.
  return QDir(directory_).filePath(QString::fromLatin1(kFileName));
}

bool SpreadsheetHandOff::Open(const std::vector<items::ItemRow>& rows) {
  const auto show = [this](const QString& text) {
    dialogs_.ShowMessage(text, QStringLiteral("提示"));
  };
  const QString target = FilePath();
  // For example, ".../temp.xlsx.part". An open temp.xlsx is not touched until the new file is
  // complete.
  const QString part = target + QStringLiteral(".part");
  QString reason;
  // QFile::encodeName turns the path into the local 8-bit file name form that the C library's open
  // call takes.
  if (!WriteItemWorkbook(QFile::encodeName(part).toStdString(), rows, &reason)) {
    show(QStringLiteral("宝贝列表无法写入表格文件 %1：%2").arg(target, reason));
    return false;
  }
  // An earlier temp.xlsx is replaced in one step.
  if (!ReplaceFileWith(part, target)) {
    // No leftover ".part" file remains after a failed swap.
    QFile::remove(part);
    show(QStringLiteral("宝贝列表无法写入表格文件 %1。").arg(target));
    return false;
  }
  const QUrl url = QUrl::fromLocalFile(target);
  // A test opener, when set, replaces the desktop call entirely.
  const bool opened = opener_ ? opener_(url) : OpenWithAssociatedProgram(target);
  if (!opened) {
    show(QStringLiteral("无法打开表格文件 %1，请确认系统中装有表格程序。").arg(target));
    // The written file stays on disk; only the opening failed.
    return false;
  }
  return true;
}

}  // namespace app
