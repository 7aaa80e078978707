/*
 * Implements Dialogs with modal Qt dialogs that have no owner window: a message box, open and save
 * file choosers sharing one helper, the exit question and the resume question, each turning the
 * user's action into a plain return value.
 */
#include "app/windows/StandardDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "app/windows/ExitConfirmWindow.h"

namespace app {
namespace {

// Shared by OpenFileName and SaveFileName: gives the chosen path, or an empty string when the
// dialog is cancelled or nothing is selected.
QString RunFileDialog(QFileDialog::AcceptMode mode, const QString& filter,
                      const QString& defaultSuffix) {
  QFileDialog dialog(nullptr, QString(), QString(), filter);
  dialog.setAcceptMode(mode);
  // Opening needs a file that exists; saving takes any name, a new one included.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // Appended to a name typed without a suffix.
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace

void StandardDialogs::ShowMessage(const QString& text, const QString& title) {
  // No owner window: the box stays usable while the main window is hidden.
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
  box.exec();
}

QString StandardDialogs::OpenFileName(const QString& filter, const QString& defaultSuffix) {
  return RunFileDialog(QFileDialog::AcceptOpen, filter, defaultSuffix);
}

QString StandardDialogs::SaveFileName(const QString& filter, const QString& defaultSuffix) {
  return RunFileDialog(QFileDialog::AcceptSave, filter, defaultSuffix);
}

bool StandardDialogs::ConfirmExit() {
  ExitConfirmWindow window;
  // Only "确 定" gives Accepted; "取 消", Escape and the close box reject.
  return window.exec() == QDialog::Accepted;
}

Dialogs::ResumeAnswer StandardDialogs::AskResume() {
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                  QStringLiteral("继续上次未完成的下载？"));
  QPushButton* resume = box.addButton(QStringLiteral("继续"), QMessageBox::AcceptRole);
  QPushButton* restart = box.addButton(QStringLiteral("重新开始"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel)->hide();  // the close box and Escape
  // Enter continues the unfinished run.
  box.setDefaultButton(resume);
  box.exec();
  // Anything but the two visible buttons, the hidden Cancel reached by Escape or the close box
  // included, gives kCancel.
  if (box.clickedButton() == resume) return ResumeAnswer::kContinue;
  if (box.clickedButton() == restart) return ResumeAnswer::kRestart;
  return ResumeAnswer::kCancel;
}

QStringList StandardDialogs::OpenFileNames(const QString& filter) {
  QFileDialog dialog(nullptr, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Cancelling gives an empty list.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace app
