#pragma once
// The read-only log on the "操作记录" tab. Lines are only ever appended at the end, in the order
// they reach the GUI thread, wherever the user has put the cursor. The lines that arrive in one
// turn of the event loop go in as one edit, laid out and drawn once.

#include <QPlainTextEdit>

namespace app {

class OperationLog : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit OperationLog(QWidget* parent = nullptr);

  // One line without its line end.
  void AppendLine(const QString& line);
  // The lines so far, those not yet shown included.
  QStringList Lines() const;

 private:
  void ShowPending();

  QStringList pending_;  // appended, shown at the end of this turn of the event loop
};

}  // namespace app
