/*
 * Builds the price and title rule controls at fixed positions and converts between them and
 * run::PackageRules. The constructor lays out the controls, then fills them through Show from a
 * default-constructed PackageRules. Show writes a rules value into the controls, turning GBK text
 * and scaled numbers into display text. Rules reads the controls back, rejecting unreadable price
 * numbers and turning the text back into GBK.
 */
#include "app/pages/RulesGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "app/bridge/GbkText.h"
#include "app/look/Accessible.h"
#include "app/pages/PageParts.h"

namespace app {
namespace {

QLineEdit* AddEdit(QWidget* parent, const QString& name, int x, int y, int w) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(x, y, w, 22);
  Name(edit, name);
  return edit;
}

// The ending combo box's entries, in the order of run::PriceEnding.
const QString kEndings[] = {QStringLiteral("不调整"), QStringLiteral("取整 .00"),
                            QStringLiteral("尾数 .90"), QStringLiteral("尾数 .99")};

}  // namespace

RulesGroup::RulesGroup(QWidget* parent) : QWidget(parent) {
  AddLabel(this, QStringLiteral("价格标题规则"), 32, 0, 88, 24);
  AddRule(this, 130, 12, 500);

  priceOn_ = new QCheckBox(QStringLiteral("价格规则"), this);
  priceOn_->setGeometry(145, 22, 76, 24);
  priceOn_->setObjectName(QStringLiteral("PriceRuleBox"));  // spoken by its caption
  AddLabel(this, QStringLiteral("批发价 ×"), 224, 24, 54, 22);
  factor_ = AddEdit(this, QStringLiteral("PriceFactorBox"), 278, 24, 52);
  AddLabel(this, QStringLiteral("＋"), 334, 24, 14, 22);
  addition_ = AddEdit(this, QStringLiteral("PriceAdditionBox"), 350, 24, 52);
  AddLabel(this, QStringLiteral("元，"), 406, 24, 28, 22);
  ending_ = new QComboBox(this);
  ending_->setGeometry(434, 24, 96, 22);
  // Show and Rules cast between the combo index and run::PriceEnding directly, so the entries must
  // stay in kEndings order.
  for (const QString& text : kEndings) ending_->addItem(text);
  Name(ending_, QStringLiteral("PriceEndingBox"));

  titleOn_ = new QCheckBox(QStringLiteral("标题规则"), this);
  titleOn_->setGeometry(145, 50, 76, 24);
  titleOn_->setObjectName(QStringLiteral("TitleRuleBox"));  // spoken by its caption
  AddLabel(this, QStringLiteral("前缀"), 224, 52, 28, 22);
  prefix_ = AddEdit(this, QStringLiteral("TitlePrefixBox"), 252, 52, 110);
  AddLabel(this, QStringLiteral("后缀"), 368, 52, 28, 22);
  suffix_ = AddEdit(this, QStringLiteral("TitleSuffixBox"), 396, 52, 110);
  AddLabel(this, QStringLiteral("（标题最长30个汉字）"), 510, 52, 130, 22);

  // One row per replacement pair (kTitleReplacements rows) and two columns, find and replace.
  replacements_ = new QTableWidget(static_cast<int>(run::kTitleReplacements), 2, this);
  replacements_->setGeometry(145, 78, 385, 120);
  replacements_->setHorizontalHeaderLabels({QStringLiteral("查找"), QStringLiteral("替换为")});
  replacements_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  replacements_->verticalHeader()->setDefaultSectionSize(20);
  replacements_->verticalHeader()->setMinimumWidth(24);
  Name(replacements_, QStringLiteral("TitleReplacements"));

  // A default PackageRules gives the controls their first values before any options are read.
  Show(run::PackageRules());
}

void RulesGroup::Show(const run::PackageRules& rules) {
  priceOn_->setChecked(rules.price.enabled);
  // The factor is kept scaled to 4 decimal places and the addition to 2; DecimalText gets the same
  // scales that ParseDecimal reads them back with in Rules.
  factor_->setText(QString::fromStdString(run::DecimalText(rules.price.factorE4, 4)));
  addition_->setText(QString::fromStdString(run::DecimalText(rules.price.additionCents, 2)));
  ending_->setCurrentIndex(static_cast<int>(rules.price.ending));
  titleOn_->setChecked(rules.title.enabled);
  prefix_->setText(FromGbk(rules.title.prefix));
  suffix_->setText(FromGbk(rules.title.suffix));
  for (int row = 0; row < static_cast<int>(run::kTitleReplacements); ++row) {
    const auto& [find, replace] = rules.title.replacements[static_cast<std::size_t>(row)];
    // setItem takes ownership of each new item and deletes the item it replaces, so repeated Show
    // calls do not pile up cells.
    replacements_->setItem(row, 0, new QTableWidgetItem(FromGbk(find)));
    replacements_->setItem(row, 1, new QTableWidgetItem(FromGbk(replace)));
  }
}

std::optional<run::PackageRules> RulesGroup::Rules(QString& error) const {
  run::PackageRules rules;
  rules.price.enabled = priceOn_->isChecked();
  // Both texts are trimmed before parsing; the factor allows 4 decimals and the addition 2,
  // matching the error texts below.
  const std::optional<std::int64_t> factor =
      run::ParseDecimal(factor_->text().trimmed().toStdString(), 4);
  const std::optional<std::int64_t> addition =
      run::ParseDecimal(addition_->text().trimmed().toStdString(), 2, true);
  // A factor must also be above zero: a parsed 0 counts as unreadable, while "1.25" passes.
  const bool factorOk = factor && *factor > 0;
  // Numbers of a rule that is off are not asked for: they are kept when readable.
  if (rules.price.enabled && !factorOk) {
    error = QStringLiteral("价格倍数请填写大于0的数字（最多4位小数）！");
    return std::nullopt;
  }
  if (rules.price.enabled && !addition) {
    error = QStringLiteral("加价请填写数字（最多2位小数）！");
    return std::nullopt;
  }
  // An unreadable number of a disabled rule leaves the PackageRules default in place instead of
  // failing the read.
  if (factorOk) rules.price.factorE4 = *factor;
  if (addition) rules.price.additionCents = *addition;
  // currentIndex is -1 when nothing is selected; the clamp maps that to entry 0, 不调整.
  rules.price.ending = static_cast<run::PriceEnding>(std::max(0, ending_->currentIndex()));
  rules.title.enabled = titleOn_->isChecked();
  rules.title.prefix = ToGbk(prefix_->text());
  rules.title.suffix = ToGbk(suffix_->text());
  for (int row = 0; row < static_cast<int>(run::kTitleReplacements); ++row) {
    // item returns null for a cell that holds no item; such a cell reads as empty text.
    auto text = [&](int column) {
      const QTableWidgetItem* item = replacements_->item(row, column);
      return item != nullptr ? ToGbk(item->text()) : std::string();
    };
    rules.title.replacements[static_cast<std::size_t>(row)] = {text(0), text(1)};
  }
  return rules;
}

}  // namespace app
