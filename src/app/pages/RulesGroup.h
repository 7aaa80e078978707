#pragma once
// The price and title rules on the 配置 page, below the picture and package options: the price
// rule (factor, addition, ending), the title rule (prefix, suffix, up to 10 find/replace pairs).
// They act through "保存配置" only, like the package choice.

#include <QString>
#include <QWidget>
#include <optional>

#include "run/PackageRules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace app {

class RulesGroup : public QWidget {
  Q_OBJECT

 public:
  explicit RulesGroup(QWidget* parent = nullptr);

  void Show(const run::PackageRules& rules);
  // The rules as the controls hold them; none, with the reason in `error`, when the factor or the
  // addition is not a number.
  std::optional<run::PackageRules> Rules(QString& error) const;

  QCheckBox* PriceBox() const { return priceOn_; }
  QLineEdit* FactorBox() const { return factor_; }
  QLineEdit* AdditionBox() const { return addition_; }
  QComboBox* EndingBox() const { return ending_; }
  QCheckBox* TitleBox() const { return titleOn_; }
  QLineEdit* PrefixBox() const { return prefix_; }
  QLineEdit* SuffixBox() const { return suffix_; }
  QTableWidget* Replacements() const { return replacements_; }

 private:
  QCheckBox* priceOn_;
  QLineEdit* factor_;
  QLineEdit* addition_;
  QComboBox* ending_;
  QCheckBox* titleOn_;
  QLineEdit* prefix_;
  QLineEdit* suffix_;
  QTableWidget* replacements_;
};

}  // namespace app
