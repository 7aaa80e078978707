#pragma once
// Names for assistive technology and scripted checks. Qt 6.4 reports only the accessible name of
// a label that has one, so a label showing a value also carries that value as its description.

#include <QString>

class QLabel;
class QWidget;

namespace app {

// Sets the accessible name and the object name (so tests find the control by the same name).
void Name(QWidget* widget, const QString& name);
// A top-level window: the object name for tests, its title as the accessible name.
void NameWindow(QWidget* window, const QString& objectName);
// Shows `text` in a value label and keeps its accessible description equal to it.
void SetValueText(QLabel* label, const QString& text);

}  // namespace app
