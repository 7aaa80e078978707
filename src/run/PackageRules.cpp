/*
 * Applies the price and title rules to single texts. Prices become fixed-point integers, are
 * multiplied in 128-bit arithmetic, rounded to cents and written back as text. Titles pass through
 * the replacements, CleanRuleText and CutGbk. Digest hashes the enabled rules, so changing any of
 * them changes the digest.
 */
#include "run/PackageRules.h"

#include "base/Hash.h"
#include "base/Text.h"

namespace run {
namespace {

std::int64_t Power10(int n) {
  std::int64_t value = 1;
  while (n-- > 0) value *= 10;
  return value;
}

// The limit of a price or an addition, in units: far above any price yet far from overflowing.
constexpr std::int64_t kMaxWhole = 1'000'000'000;

}  // namespace

std::string PackageRules::Digest() const {
  if (!AnyEnabled()) return {};
  std::string text;
  if (price.enabled) {
    text += "price " + std::to_string(price.factorE4) + " " + std::to_string(price.additionCents) +
            " " + std::to_string(static_cast<int>(price.ending)) + "\n";
  }
  if (title.enabled) {
    text += "title\n";
    for (const auto& [find, replace] : title.replacements) {
      // Each text is written as its length, a colon and the text, so "ab"+"c" and "a"+"bc" give
      // different digests. All 10 pairs are written, even empty ones.
      text += std::to_string(find.size()) + ":" + find + std::to_string(replace.size()) + ":" +
              replace + "\n";
    }
    text += std::to_string(title.prefix.size()) + ":" + title.prefix +
            std::to_string(title.suffix.size()) + ":" + title.suffix + "\n";
  }
  return base::Md5Hex(text);
}

std::optional<std::int64_t> ParseDecimal(std::string_view text, int decimals, bool allowNegative) {
  bool negative = false;
  if (allowNegative && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // Covers "", "." and a lone "-".
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (fraction.size() > static_cast<std::size_t>(decimals)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked per digit, so with 4 decimals a result stays at most about 1e13 units.
    if (value > kMaxWhole) return std::nullopt;
  }
  std::int64_t part = 0;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    part = part * 10 + (c - '0');
  }
  // With decimals 4, "1.3" gives 1 * 10000 + 3 * 1000 = 13000, and ".5" gives 5000.
  part *= Power10(decimals - static_cast<int>(fraction.size()));
  const std::int64_t units = value * Power10(decimals) + part;
  return negative ? -units : units;
}

std::string DecimalText(std::int64_t units, int decimals) {
  const bool negative = units < 0;
  if (negative) units = -units;
  const std::int64_t scale = Power10(decimals);
  std::string fraction = std::to_string(units % scale);
  // Pads the remainder: 5 units with 2 decimals gives "05", so the text is "0.05".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(units / scale) +
         (decimals > 0 ? "." + fraction : std::string());
}

std::optional<std::string> ApplyPriceRule(const PriceRule& rule, std::string_view price) {
  if (!rule.enabled || price.empty()) return std::string(price);
  const std::optional<std::int64_t> units = ParseDecimal(price, 4);  // ten-thousandths
  if (!units) return std::nullopt;
  // Zero in any spelling, such as "0.0000", comes back as written.
  if (*units == 0) return std::string(price);
  // price (1e-4) x factor (1e-4) gives 1e-8 units; the addition is in cents (1e-2).
  const __int128 scaled = static_cast<__int128>(*units) * rule.factorE4 +
                          static_cast<__int128>(rule.additionCents) * 1'000'000;
  if (scaled < 0) return std::nullopt;
  // "12.50" (125000) with factor 13000 and 100 cents gives 1,725,000,000; adding half a cent and
  // dividing gives 1725 cents, rounding half up.
  std::int64_t cents = static_cast<std::int64_t>((scaled + 500'000) / 1'000'000);
  auto raiseTo = [&](std::int64_t ending) {
    // From 1725, .90 gives 1790 and .99 gives 1799, while .00 gives 1700, which is below 1725 and
    // so becomes 1800. A price already ending so stays as it is.
    std::int64_t candidate = cents / 100 * 100 + ending;
    if (candidate < cents) candidate += 100;
    cents = candidate;
  };
  switch (rule.ending) {
    case PriceEnding::k00:
      raiseTo(0);
      break;
    case PriceEnding::k90:
      raiseTo(90);
      break;
    case PriceEnding::k99:
      raiseTo(99);
      break;
    case PriceEnding::kNone:
      break;
  }
  return DecimalText(cents, 2);
}

std::string CutGbk(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size =
        base::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    // A lead byte as the last byte counts as one byte. With a limit of 60, 59 ASCII bytes followed
    // by a Chinese character keep only the 59.
    if (i + size > maxBytes) break;
    i += size;
    end = i;
  }
  return std::string(text.substr(0, end));
}

std::string CleanRuleText(std::string_view text) {
  std::string clean = base::ReplaceAllGbk(text, "\"", "");
  for (std::string_view c : {"\t", "\r", "\n"}) clean = base::ReplaceAllGbk(clean, c, "");
  return clean;
}

std::string ApplyTitleRule(const TitleRule& rule, std::string_view title) {
  if (!rule.enabled) return std::string(title);
  std::string result(title);
  for (const auto& [find, replace] : rule.replacements) {
    if (find.empty()) continue;
    // Only the replacement is cleaned. Each pair works on the result of the pairs before it.
    result = base::ReplaceAllGbk(result, find, CleanRuleText(replace));
  }
  result = CleanRuleText(rule.prefix) + result + CleanRuleText(rule.suffix);
  // The prefix and suffix are added before the cut, so the end of the suffix can be cut off.
  return CutGbk(result, kTitleLimitBytes);
}

}  // namespace run
