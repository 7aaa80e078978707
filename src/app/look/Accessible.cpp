/*
 * Small helpers that set a widget's object name and accessible texts together, so scripted checks
 * and assistive tools find the same names and see the same values.
 */
#include "app/look/Accessible.h"

#include <QLabel>
#include <QWidget>

namespace app {

void Name(QWidget* widget, const QString& name) {
  widget->setObjectName(name);
  widget->setAccessibleName(name);
}

void NameWindow(QWidget* window, const QString& objectName) {
  window->setObjectName(objectName);
  window->setAccessibleName(window->windowTitle());
}

void SetValueText(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleDescription(text);
}

}  // namespace app
