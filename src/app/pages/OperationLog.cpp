/*
 * AppendLine queues lines and, for the first line of a batch, schedules ShowPending for the next
 * event-loop turn, which writes the whole batch at the document's end as one edit block.
 */
#include "app/pages/OperationLog.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <utility>

#include "app/look/Accessible.h"

namespace app {

OperationLog::OperationLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setUndoRedoEnabled(false);
  Name(this, QStringLiteral("OperationLog"));
}

void OperationLog::AppendLine(const QString& line) {
  // Only an empty queue schedules a flush, so one timer serves every line queued in this turn.
  if (pending_.isEmpty()) QTimer::singleShot(0, this, &OperationLog::ShowPending);
  pending_.append(line);
}

void OperationLog::ShowPending() {
  if (pending_.isEmpty()) return;
  QScrollBar* bar = verticalScrollBar();
  // Read before inserting: the view keeps following new lines only if it already showed the last
  // one.
  const bool atBottom = bar->value() == bar->maximum();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  bool first = document()->isEmpty();
  for (const QString& line : std::as_const(pending_)) {
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(line);
  }
  cursor.endEditBlock();
  pending_.clear();
  if (atBottom) bar->setValue(bar->maximum());
}

QStringList OperationLog::Lines() const {
  QStringList lines;
  if (!document()->isEmpty()) lines = toPlainText().split(QLatin1Char('\n'));
  return lines + pending_;
}

}  // namespace app
