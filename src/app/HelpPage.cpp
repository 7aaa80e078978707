/*
 * Builds the help page: a toolbar above a framed label that shows the help address as a link,
 * which Qt opens in the external browser.
 */
#include "app/HelpPage.h"

#include <QLabel>
#include <QToolBar>

#include "app/Accessible.h"

namespace app {

HelpPage::HelpPage(QWidget* parent) : QWidget(parent) {
  auto* bar = new QToolBar(this);
  bar->setGeometry(1, 1, 700, 26);
  // No commands are bound to the four buttons.
  for (const QString& caption : {QStringLiteral("主页"), QStringLiteral("后退"),
                                 QStringLiteral("前进"), QStringLiteral("刷新")}) {
    bar->addAction(caption);
  }
  browser_ = new QLabel(this);
  browser_->setGeometry(1, 28, 700, 440);
  browser_->setAlignment(Qt::AlignCenter);
  browser_->setOpenExternalLinks(true);
  browser_->setFrameShape(QFrame::StyledPanel);
  Name(browser_, QStringLiteral("HelpBrowser"));
}

void HelpPage::SetHelpAddress(const QString& address) {
  // The address is escaped before it goes into the markup, so & or quotes cannot break the link;
  // the accessible description keeps the raw address.
  const QString escaped = address.toHtmlEscaped();
  SetValueText(browser_, QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped));
  browser_->setAccessibleDescription(address);
}

void HelpPage::SetBrowserHeight(int height) {
  // Only the height changes; the width stays at 700.
  browser_->resize(browser_->width(), height);
}

}  // namespace app
