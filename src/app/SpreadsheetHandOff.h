// "用EXCEL打开宝贝列表": writes the item list to temp.xlsx in the program's directory and opens it
// with the desktop's default handler for spreadsheets. The workbook has a header row and one row
// per item in columns A to C (名称, 价格, 宝贝地址; the ID is not handed over); every cell is a
// text cell with the text number format "@", so long numbers stay exact. Nothing reads the file
// back. Any failure is shown in a message box and changes nothing else: the file is written under
// a temporary name first and only replaces an earlier temp.xlsx when it is whole.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "items/ItemList.h"

class QWidget;

namespace app {

// Writes the workbook to `path` (UTF-8 file name). On failure returns false and, when `error` is
// given, says why (a Chinese text).
bool WriteItemWorkbook(const std::string& path, const std::vector<items::ItemRow>& rows,
                       QString* error = nullptr);

class SpreadsheetHandOff {
 public:
  static constexpr const char* kFileName = "temp.xlsx";

  using UrlOpener = std::function<bool(const QUrl& url)>;
  using MessageShower = std::function<void(const QString& text, const QString& title)>;

  // `directory`: where temp.xlsx goes (the program's directory). Message boxes are owned by
  // `messageParent` when given.
  explicit SpreadsheetHandOff(QString directory, QWidget* messageParent = nullptr);

  // Replace QDesktopServices::openUrl and the message box (tests).
  void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
  void SetMessageShower(MessageShower shower) { shower_ = std::move(shower); }

  QString FilePath() const;

  // Writes the rows (GBK texts) and opens the file. False when something failed; the message
  // box has been shown then.
  bool Open(const std::vector<items::ItemRow>& rows);

 private:
  QString directory_;
  QWidget* messageParent_;
  UrlOpener opener_;
  MessageShower shower_;
};

}  // namespace app
