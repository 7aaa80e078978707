/*
 * Modal dialogs, each run in its own local event loop: a plain message box, file choosers built by
 * one helper, and the exit confirmation window.
 */
#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/ExitConfirmWindow.h"

namespace app {
namespace {

QString RunFileDialog(QFileDialog::AcceptMode mode, const QString& filter,
                      const QString& defaultSuffix) {
  // With no parent the dialog is not tied to any window; `filter` limits which files are listed.
  QFileDialog dialog(nullptr, QString(), QString(), filter);
  dialog.setAcceptMode(mode);
  // Open mode accepts only a file that exists; save mode accepts any name, and the default suffix
  // is added when the typed name has none.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  // Cancelling, or accepting with nothing selected, gives an empty string.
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
  // Any result other than Accepted, including closing the window, counts as no.
  return window.exec() == QDialog::Accepted;
}

}  // namespace app
