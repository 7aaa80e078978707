/*
 * Builds the "只采集新宝贝" check box and its file button, keeps the list of chosen files, and on
 * request reads every chosen file into one set of offer IDs. ChooseFiles replaces the list only
 * when the dialog returns names, and it ticks the box. ShowFiles then mirrors the list in both
 * tooltips and the button caption. KnownOffers is the only place that reads the files, and it may
 * open the dialog itself first.
 */
#include "app/pages/SkipKnownBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <memory>
#include <unordered_set>

#include "app/bridge/Dialogs.h"
#include "app/bridge/GbkText.h"
#include "app/look/Accessible.h"
#include "run/KnownOffers.h"

namespace app {

SkipKnownBox::SkipKnownBox(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 4, 0);
  layout->setSpacing(4);
  check_ = new QCheckBox(QStringLiteral("只采集新宝贝"), this);
  check_->setObjectName(QStringLiteral("SkipKnownBox"));  // spoken by its caption
  choose_ = new QPushButton(QStringLiteral("选择文件"), this);
  choose_->setObjectName(QStringLiteral("SkipKnownFilesButton"));
  layout->addWidget(check_);
  layout->addWidget(choose_);
  connect(choose_, &QPushButton::clicked, this, &SkipKnownBox::ChooseFiles);
  // Sets the caption and tooltips for an empty list, so both widgets have a tip from the start.
  ShowFiles();
}

void SkipKnownBox::ChooseFiles() {
  const QStringList chosen =
      dialogs_.OpenFileNames(QStringLiteral("宝贝列表或数据包(*.txt *.csv);;所有文件(*)"));
  // A cancelled dialog returns an empty list; returning here keeps the earlier files and leaves
  // the box as it was.
  if (chosen.isEmpty()) return;
  files_ = chosen;
  check_->setChecked(true);
  ShowFiles();
}

void SkipKnownBox::ShowFiles() {
  const QString tip = files_.isEmpty() ? QStringLiteral("选择以前采集的宝贝列表或生成的数据包")
                                       : QStringLiteral("跳过这些文件中的宝贝：\n") +
                                             files_.join(QLatin1Char('\n'));
  check_->setToolTip(tip);
  choose_->setToolTip(tip);
  choose_->setText(files_.isEmpty() ? QStringLiteral("选择文件")
                                    : QStringLiteral("%1 个文件").arg(files_.size()));
}

std::optional<std::shared_ptr<const std::unordered_set<std::string>>> SkipKnownBox::KnownOffers() {
  // An engaged optional that holds a null pointer means "skip nothing", which differs from nullopt
  // ("collect nothing").
  if (!check_->isChecked()) return nullptr;
  // If the box is ticked but no files are chosen, the user gets one chance to choose before the
  // collection is refused.
  if (files_.isEmpty()) ChooseFiles();
  if (files_.isEmpty()) {
    dialogs_.ShowMessage(QStringLiteral("请选择以前采集的宝贝列表或数据包！"),
                         QStringLiteral("提示"));
    return std::nullopt;
  }
  auto known = std::make_shared<std::unordered_set<std::string>>();
  for (const QString& file : files_) {
    // All files add into the same set, so an ID found in several files is stored once. The first
    // unreadable file ends the loop, and what was read so far is dropped.
    const run::KnownOffersResult read = run::ReadKnownOfferIds(file.toStdString(), *known);
    if (!read.ok) {
      dialogs_.ShowMessage(FromGbk(read.message), QStringLiteral("提示"));
      return std::nullopt;
    }
  }
  return known;
}

}  // namespace app
