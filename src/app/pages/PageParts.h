#pragma once
// The parts the settings pages are drawn from: a caption at a fixed place and a sunken rule.

#include <QString>

class QLabel;
class QWidget;

namespace app {

QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w, int h);
// A horizontal sunken line of width `w` at (x, y).
void AddRule(QWidget* parent, int x, int y, int w);

}  // namespace app
