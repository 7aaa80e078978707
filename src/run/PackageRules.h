#pragma once
// Price and title rules: optional changes a run makes to the prices and titles it writes into the
// package (never to the item list). Both are off by default; with both off a package is exactly
// what the answer gave.
//
// Price rule: price = wholesale price x factor + addition, rounded to the cent, then raised to the
// next price with the chosen ending (none, .00, .90, .99). It applies to every price the package
// carries: the Taobao Assistant price column (the answer's retail price), and for the Business
// Assistant package every price of the price ranges (their column and the ranges attribute 4341),
// the retail price attribute 8021 and each SKU's price and retail price. A price that is empty or
// zero stands for "no price" and stays as it is; one that is not a number stays as it is and the
// worker logs it.
//
// Title rule: up to 10 find/replace pairs in order, then the prefix and the suffix, then the title
// cut to the seller tool's limit of 60 GBK bytes (30 Chinese characters) at a character boundary.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace run {

enum class PriceEnding { kNone, k00, k90, k99 };

struct PriceRule {
  bool enabled = false;
  std::int64_t factorE4 = 10000;  // the factor in ten-thousandths (1.3 = 13000)
  std::int64_t additionCents = 0;
  PriceEnding ending = PriceEnding::kNone;

  friend bool operator==(const PriceRule&, const PriceRule&) = default;
};

inline constexpr std::size_t kTitleReplacements = 10;
// The seller tool's title limit in GBK bytes.
inline constexpr std::size_t kTitleLimitBytes = 60;

struct TitleRule {
  bool enabled = false;
  // GBK find/replace pairs, applied in order; a pair with an empty find text is left out.
  std::array<std::pair<std::string, std::string>, kTitleReplacements> replacements;
  std::string prefix;  // GBK
  std::string suffix;  // GBK

  friend bool operator==(const TitleRule&, const TitleRule&) = default;
};

struct PackageRules {
  PriceRule price;
  TitleRule title;

  bool AnyEnabled() const { return price.enabled || title.enabled; }
  // A short text that changes whenever a rule that is on changes (empty when both are off): a run
  // journal records it, so a run is never continued under other rules.
  std::string Digest() const;

  friend bool operator==(const PackageRules&, const PackageRules&) = default;
};

// A decimal number with at most `decimals` decimals ("1.3", "12", "0.0500"), in units of
// 10^-decimals; an optional leading "-" when `allowNegative`. None for anything else.
std::optional<std::int64_t> ParseDecimal(std::string_view text, int decimals,
                                         bool allowNegative = false);
// The number in units of 10^-decimals written with exactly `decimals` decimals ("1.30").
std::string DecimalText(std::int64_t units, int decimals);

// The changed price (two decimals) for a price text of the answer ("12.50", "8.0000"). The text
// itself when the rule is off, or the price is empty or zero. None when the price is not a number
// of at most 4 decimals or the result would be negative.
std::optional<std::string> ApplyPriceRule(const PriceRule& rule, std::string_view price);

// The title after the title rule (GBK); the title itself when the rule is off.
std::string ApplyTitleRule(const TitleRule& rule, std::string_view title);

// Text the user typed for the title (GBK) with what a package field cannot hold removed: double
// quotes, tabs and line breaks.
std::string CleanRuleText(std::string_view text);

// The text cut to at most maxBytes bytes at a GBK character boundary.
std::string CutGbk(std::string_view text, std::size_t maxBytes);

}  // namespace run
