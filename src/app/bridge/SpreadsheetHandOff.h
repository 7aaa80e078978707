// "用EXCEL打开宝贝列表": writes the item list to temp.xlsx in a given folder and opens it
// with the program the desktop associates with spreadsheets. The workbook has a header row and one
// row per item in columns A to C (名称, 价格, 宝贝地址; the ID is not handed over); every cell is a
// text cell with the text number format "@", so long numbers stay exact. Nothing reads the file
// back. Any failure is shown in a message box (through Dialogs) and changes nothing else: the file
// is written under a temporary name first and only replaces an earlier temp.xlsx when it is whole.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "items/ItemList.h"

namespace app {

class Dialogs;

// Writes the workbook to `path` (a file name in the system's encoding, QFile::encodeName). On
// failure returns false and, when `error` is given, says why (a Chinese text).
bool WriteItemWorkbook(const std::string& path, const std::vector<items::ItemRow>& rows,
                       QString* error = nullptr);

class SpreadsheetHandOff {
 public:
  static constexpr const char* kFileName = "temp.xlsx";

  using UrlOpener = std::function<bool(const QUrl& url)>;

  // `directory`: where temp.xlsx goes; failures are shown through `dialogs`.
  SpreadsheetHandOff(QString directory, Dialogs& dialogs);

  // Replaces the opening with the associated program (tests).
  void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

  QString FilePath() const;

  // Writes the rows (GBK texts) and opens the file. False when something failed; the message
  // box has been shown then.
  bool Open(const std::vector<items::ItemRow>& rows);

 private:
  QString directory_;
  Dialogs& dialogs_;
  UrlOpener opener_;
};

}  // namespace app
