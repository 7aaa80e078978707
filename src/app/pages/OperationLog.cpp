#include "app/pages/OperationLog.h"

#include <QScrollBar>
#include <QTextCursor>

#include "app/look/Accessible.h"

namespace app {

OperationLog::OperationLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setUndoRedoEnabled(false);
  Name(this, QStringLiteral("OperationLog"));
}

void OperationLog::AppendLine(const QString& line) {
  QScrollBar* bar = verticalScrollBar();
  const bool atBottom = bar->value() == bar->maximum();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (!document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(line);
  if (atBottom) bar->setValue(bar->maximum());
}

QStringList OperationLog::Lines() const {
  if (document()->isEmpty()) return {};
  return toPlainText().split(QLatin1Char('\n'));
}

}  // namespace app
