/*
 * Creates child widgets of parent at fixed geometry: a caption label, returned for further setup,
 * and a 2-pixel-high sunken horizontal rule.
 */
#include "app/pages/PageParts.h"

#include <QFrame>
#include <QLabel>

namespace app {

QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, h);
  return label;
}

void AddRule(QWidget* parent, int x, int y, int w) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(x, y, w, 2);
}

}  // namespace app
