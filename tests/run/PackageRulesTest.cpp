// Price and title rules: the arithmetic and endings, the title steps and the cut at the seller
// tool's limit, and the prices a package carries (price ranges, SKU prices, the retail price) as
// the worker reads them with a rule on.

#include "run/PackageRules.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "run/ItemWorker.h"

namespace run {
namespace {

using base::Gbk;

PriceRule Rule(std::int64_t factorE4, std::int64_t additionCents, PriceEnding ending) {
  return PriceRule{true, factorE4, additionCents, ending};
}

TEST(PriceRuleTest, FactorAdditionRoundingAndEndings) {
  const struct {
    PriceRule rule;
    std::string in;
    std::optional<std::string> out;  // none: the rule cannot be applied
  } cases[] = {
      {Rule(10000, 0, PriceEnding::kNone), "12.50", "12.50"},
      {Rule(13000, 500, PriceEnding::kNone), "10.00", "18.00"},
      {Rule(13000, 0, PriceEnding::kNone), "9.99", "12.99"},     // 12.987 rounds half up
      {Rule(10000, 0, PriceEnding::kNone), "0.005", "0.01"},     // half a cent goes up
      {Rule(12000, 0, PriceEnding::kNone), "12.5000", "15.00"},  // SKU prices have 4 decimals
      {Rule(10000, 0, PriceEnding::kNone), "7", "7.00"},
      {Rule(20000, 0, PriceEnding::k00), "10.01", "21.00"},  // raised, never lowered
      {Rule(20000, 0, PriceEnding::k00), "10.00", "20.00"},
      {Rule(10000, 0, PriceEnding::k90), "10.95", "11.90"},
      {Rule(10000, 0, PriceEnding::k90), "10.90", "10.90"},
      {Rule(10000, 0, PriceEnding::k90), "10.10", "10.90"},
      {Rule(10000, 0, PriceEnding::k99), "10.99", "10.99"},
      {Rule(10000, 0, PriceEnding::k99), "11.00", "11.99"},
      {Rule(10000, -500, PriceEnding::kNone), "8.00", "3.00"},        // a discount
      {Rule(10000, -500, PriceEnding::kNone), "3.00", std::nullopt},  // would be negative
      {Rule(30000, 0, PriceEnding::kNone), "999999999.99", "2999999999.97"},
      // No price stays no price.
      {Rule(13000, 500, PriceEnding::k99), "", ""},
      {Rule(13000, 500, PriceEnding::k99), "0.0000", "0.0000"},
      {Rule(13000, 500, PriceEnding::k99), "0", "0"},
      // Not a price.
      {Rule(13000, 0, PriceEnding::kNone), Gbk("面议"), std::nullopt},
      {Rule(13000, 0, PriceEnding::kNone), "1,200", std::nullopt},
      {Rule(13000, 0, PriceEnding::kNone), "12.34567", std::nullopt},
      {Rule(13000, 0, PriceEnding::kNone), "-3", std::nullopt},
      {Rule(13000, 0, PriceEnding::kNone), "12.", std::nullopt},
      {Rule(13000, 0, PriceEnding::kNone), "1e3", std::nullopt},
      // A rule that is off leaves everything as it is.
      {PriceRule{false, 13000, 500, PriceEnding::k99}, "abc", "abc"},
      {PriceRule{false, 13000, 500, PriceEnding::k99}, "12.50", "12.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyPriceRule(c.rule, c.in), c.out)
        << c.in << " x " << c.rule.factorE4 << " + " << c.rule.additionCents << " ending "
        << static_cast<int>(c.rule.ending);
  }
}

TEST(PriceRuleTest, DecimalsReadAndWritten) {
  const struct {
    std::string text;
    int decimals;
    bool negative;
    std::optional<std::int64_t> units;
  } cases[] = {
      {"1.3", 4, false, 13000}, {"1", 4, false, 10000},  {".5", 2, false, 50},
      {"-5.00", 2, true, -500}, {"-5", 2, false, {}},    {"", 2, false, {}},
      {"1.234", 2, false, {}},  {"1.2.3", 4, false, {}}, {" 1", 2, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDecimal(c.text, c.decimals, c.negative), c.units) << c.text;
  }
  EXPECT_EQ(DecimalText(13000, 4), "1.3000");
  EXPECT_EQ(DecimalText(-505, 2), "-5.05");
  EXPECT_EQ(DecimalText(7, 2), "0.07");
}

TEST(TitleRuleTest, ReplacementsThenPrefixAndSuffixThenTheLimit) {
  TitleRule rule;
  rule.enabled = true;
  rule.replacements[0] = {Gbk("韩版"), Gbk("欧美")};
  rule.replacements[3] = {"XL", ""};  // pairs apply in order, empty ones are passed over
  rule.replacements[4] = {Gbk("欧美"), Gbk("欧美风")};
  rule.prefix = Gbk("【包邮】");
  rule.suffix = Gbk("新款");

  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += Gbk("裙");
  const struct {
    TitleRule rule;
    std::string in, out;
  } cases[] = {
      {rule, Gbk("韩版连衣裙 XL"), Gbk("【包邮】欧美风连衣裙 新款")},
      // 40 characters: cut to 30 (60 bytes) after the prefix.
      {rule, longTitle, Gbk("【包邮】") + longTitle.substr(0, 60 - 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyTitleRule(c.rule, c.in), c.out);

  // The cut falls on a character boundary: one ASCII letter before 30 characters leaves 59 bytes.
  TitleRule plain;
  plain.enabled = true;
  EXPECT_EQ(ApplyTitleRule(plain, "A" + longTitle.substr(0, 60)), "A" + longTitle.substr(0, 58));
  EXPECT_EQ(ApplyTitleRule(plain, longTitle.substr(0, 60)), longTitle.substr(0, 60));
  // What a package field cannot hold is dropped from the user's texts, not from the title.
  TitleRule quotes;
  quotes.enabled = true;
  quotes.prefix = "\"A\"\t";
  quotes.replacements[0] = {"x", "y\r\nz"};
  EXPECT_EQ(ApplyTitleRule(quotes, "x\"1"), "Ayz\"1");
  // Off: nothing changes, not even the length.
  TitleRule off = rule;
  off.enabled = false;
  EXPECT_EQ(ApplyTitleRule(off, longTitle), longTitle);
}

TEST(PackageRulesTest, DigestFollowsOnlyTheRulesThatAreOn) {
  PackageRules off;
  EXPECT_EQ(off.Digest(), "");
  off.price.factorE4 = 20000;  // changed, but off
  EXPECT_EQ(off.Digest(), "");
  PackageRules price;
  price.price = Rule(13000, 0, PriceEnding::kNone);
  PackageRules other = price;
  other.price.ending = PriceEnding::k99;
  EXPECT_NE(price.Digest(), "");
  EXPECT_NE(price.Digest(), other.Digest());
  PackageRules title;
  title.title.enabled = true;
  PackageRules prefixed = title;
  prefixed.title.prefix = "a";
  EXPECT_NE(title.Digest(), prefixed.Digest());
  EXPECT_NE(title.Digest(), price.Digest());
}

std::string Answer(const std::string& offer) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn>" +
         offer + "</toReturn></result></Result></Response></Responses></rsp>";
}

// Price ranges, the retail price and two-level and one-level SKUs, one without prices.
const std::string kOffer =
    "<subject>Cup</subject><unit>pc</unit>"
    "<retailPrice><amount>19.90</amount></retailPrice>"
    "<priceRanges><range>1-99</range><price>12.50</price></priceRanges>"
    "<priceRanges><range>≥100</range><price>11.00</price></priceRanges>"
    "<skuArray><fid>450</fid><value>R</value>"
    "<children><fid>451</fid><value>S</value><specId>s1</specId><price>1.5</price>"
    "<retailPrice>2.5000</retailPrice><canBookCount>10</canBookCount><saleCount>1</saleCount>"
    "</children>"
    "<children><fid>451</fid><value>M</value><specId>s2</specId>"
    "<canBookCount>20</canBookCount><saleCount>2</saleCount></children></skuArray>"
    "<skuArray><fid>450</fid><value>B</value><specId>s4</specId><price>n/a</price>"
    "<canBookCount>40</canBookCount><saleCount>4</saleCount></skuArray>";

TEST(PriceRuleTest, EveryPriceThePackageCarries) {
  const PriceRule rule = Rule(15000, 100, PriceEnding::kNone);  // x 1.5 + 1.00
  std::vector<std::string> unreadable;
  const PriceTransform price = [&](const std::string& text) {
    std::optional<std::string> changed = ApplyPriceRule(rule, text);
    if (!changed) unreadable.push_back(text);
    return changed ? *changed : text;
  };
  const struct {
    PackageFormat kind;
  } kinds[] = {{PackageFormat::BusinessAssistant}, {PackageFormat::TaobaoAssistant}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    unreadable.clear();
    doc::XmlTree document;
    ASSERT_TRUE(document.Load(Answer(kOffer), true, true));
    ProductRecord record;
    ReadBasicFields(document, k.kind, record, price);
    if (k.kind == PackageFormat::TaobaoAssistant) {
      EXPECT_EQ(record.retailPrice, "30.85");
      EXPECT_TRUE(unreadable.empty());
      continue;
    }
    EXPECT_EQ(record.retailPrice, "");
    EXPECT_EQ(record.priceRanges, "1,,19.75;100,,17.50;");
    EXPECT_EQ(record.productFeatureList,
              "{\"\"4341\"\":\"\"1,,19.75;100,,17.50;\"\",\"\"1459\"\":\"\"pc\"\",\"\"8021\"\":"
              "\"\"30.85\"\"}");
    EXPECT_EQ(record.skuArray,
              "[{\"\"specAttributes\"\":{\"\"450\"\":\"\"R\"\",\"\"451\"\":\"\"S\"\"},"
              "\"\"specId\"\":\"\"s1\"\",\"\"price\"\":3.25,\"\"retailPrice\"\":4.75,"
              "\"\"amountOnSale\"\":10,\"\"saleCount\"\":1},"
              "{\"\"specAttributes\"\":{\"\"450\"\":\"\"R\"\",\"\"451\"\":\"\"M\"\"},"
              "\"\"specId\"\":\"\"s2\"\",\"\"price\"\":0.0000,\"\"retailPrice\"\":0.0000,"
              "\"\"amountOnSale\"\":20,\"\"saleCount\"\":2},"
              "{\"\"specAttributes\"\":{\"\"450\"\":\"\"B\"\"},"
              "\"\"specId\"\":\"\"s4\"\",\"\"price\"\":n/a,\"\"retailPrice\"\":0.0000,"
              "\"\"amountOnSale\"\":40,\"\"saleCount\"\":4},]");
    EXPECT_EQ(unreadable, std::vector<std::string>{"n/a"});
  }
}

}  // namespace
}  // namespace run
