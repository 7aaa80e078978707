#pragma once
// The modal conversations of the program: message boxes, the two file dialogs and the exit
// confirmation. The window talks to them only through this interface, so tests answer them
// without a modal loop.

#include <QString>
#include <QStringList>

namespace app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with an OK button; returns once the user has closed it.
  virtual void ShowMessage(const QString& text, const QString& title) = 0;
  // A file dialog with one filter ("宝贝列表文件(*.txt)"); the chosen path, empty on cancel.
  // The open dialog only returns a file that exists, the save dialog any name.
  virtual QString OpenFileName(const QString& filter, const QString& defaultSuffix) = 0;
  virtual QString SaveFileName(const QString& filter, const QString& defaultSuffix) = 0;
  // The exit confirmation: true for "确 定", false for "取 消".
  virtual bool ConfirmExit() = 0;

  // "继续上次未完成的下载？" with the buttons "继续" and "重新开始"; closing it is kCancel.
  enum class ResumeAnswer { kContinue, kRestart, kCancel };
  virtual ResumeAnswer AskResume() = 0;
  // An open dialog for several existing files with one filter; empty on cancel.
  virtual QStringList OpenFileNames(const QString& filter) = 0;
};

// The title of a message box that has none of its own.
inline QString DefaultMessageTitle() {
  return QStringLiteral("信息：");
}

}  // namespace app
