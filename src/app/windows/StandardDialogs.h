#pragma once
// The real dialogs behind Dialogs: QMessageBox, QFileDialog and ExitConfirmWindow, all modal.

#include "app/bridge/Dialogs.h"

namespace app {

class StandardDialogs : public Dialogs {
 public:
  void ShowMessage(const QString& text, const QString& title) override;
  QString OpenFileName(const QString& filter, const QString& defaultSuffix) override;
  QString SaveFileName(const QString& filter, const QString& defaultSuffix) override;
  bool ConfirmExit() override;
  ResumeAnswer AskResume() override;
  QStringList OpenFileNames(const QString& filter) override;
};

}  // namespace app
