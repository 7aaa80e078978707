/*
 * Checks that PageRecogniser tries its page templates in a fixed order on a page's markup and
 * reports the first layout whose link pattern matches, how many links that pattern matched, and
 * the item rows built from those links and the prices after them. The helpers below build one
 * item's markup for each layout, so a page is a concatenation of fragments. Each case compares all
 * three results. Further tests cover prices paired to links by position alone, a pattern the
 * engine gives up on, and the display names from LayoutName.
 */
#include "collect/ScanTemplates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CodePage.h"

namespace items {
// Readable rows in failure messages.
inline void PrintTo(const ItemRow& row, std::ostream* os) {
  *os << "{" << row.name << " | " << row.price << " | " << row.address << " | " << row.id << "}";
}
}  // namespace items

namespace collect {
namespace {

// Prefix handed to PageRecogniser: every layout but plain expects the address to be this prefix
// plus the item ID, while plain rows keep their own link as the address.
const std::string kMarket = "http://item.market.test/item.htm?id=";

// A plain-layout item: the link and title sit on an anchor inside an image div, and PlainPrice
// supplies the yen sign span and the em holding the price.
std::string PlainLink(const std::string& href, const std::string& title) {
  return "<li><div class=\"image\">\n\t<a href=\"" + href + "\" title=\"" + title +
         "\" target=\"_blank\">\n\t\t<img src=\"x.jpg\"></a></div>\n";
}
std::string PlainPrice(const std::string& price) {
  return "<span class=\"sign\">&yen;</span>\n        \t<em>" + price + "</em>\n";
}
// A wangpu item: the ID is the href's id= value and the anchor text is the name; its price comes
// from CPrice.
std::string WangpuLink(const std::string& id, const std::string& name) {
  return "<a class=\"item-name\" href=\"http://shop.test/item.htm?id=" + id +
         "\" target=\"_blank\">" + name + "</a>\n";
}
// Price span used by both wangpu and new tmall items, so both layouts read prices the same way.
std::string CPrice(const std::string& price) {
  return "<span class=\"c-price\">" + price + "</span>\n";
}
// Two spaces stand between title and href; the row's name comes from the title attribute, not from
// link text.
std::string StreetLink(const std::string& id, const std::string& title) {
  return "<a title=\"" + title + "\"  href=\"http://street.test/item.htm?id=" + id +
         "\" target=\"_blank\"><img></a>\n";
}
// The unit text after the price is GBK-encoded, like the rest of the test pages.
std::string StreetPrice(const std::string& price) {
  return "<strong>" + price + base::Gbk(" 元</strong>\n");
}
// idAndMore goes into the href unchanged after id=, so a case can add "&..." parts; the expected
// rows show the ID is taken up to the first &.
std::string TmallLink(const std::string& idAndMore, const std::string& name) {
  return "<a class=\"item-name\" data-spm=\"d1\" href=\"http://tmall.test/item.htm?id=" +
         idAndMore + "\" target=\"_blank\">" + name + "</a>\n";
}

// One page and what the recogniser must report; linkMatches counts every link the layout's pattern
// matched, so it can exceed rows.size().
struct Case {
  const char* what;
  std::string page;
  PageLayout layout;
  std::size_t linkMatches;
  std::vector<items::ItemRow> rows;  // name, price, address, id
};

TEST(ScanTemplatesTest, RecognisesEachLayoutInOrder) {
  const std::string dress = base::Gbk("连衣裙");
  // In the plain case three links match but only two give rows: the ID is read from the
  // offer/<digits>.html path, so /item/1003 yields none, and 1002.html?x=1 still gives ID 1002
  // while its address keeps the query.
  const std::vector<Case> cases = {
      {"plain: ID from the link, the link as address",
       PlainLink("http://d.test/offer/1001.html", dress) + PlainPrice("12.50") +
           PlainLink("http://d.test/offer/1002.html?x=1", "B") + PlainPrice("3") +
           PlainLink("http://d.test/item/1003", "no offer path") + PlainPrice("4"),
       PageLayout::kPlain,
       3,
       {{dress, "12.50", "http://d.test/offer/1001.html", "1001"},
        {"B", "3", "http://d.test/offer/1002.html?x=1", "1002"}}},
      {"wangpu",
       WangpuLink("2001", "W1") + CPrice("9.00") + WangpuLink("2002", dress) + CPrice("8"),
       PageLayout::kWangpu,
       2,
       {{"W1", "9.00", kMarket + "2001", "2001"}, {dress, "8", kMarket + "2002", "2002"}}},
      {"shop street: title attribute as name",
       StreetLink("3001", dress) + StreetPrice("19.00"),
       PageLayout::kShopStreet,
       1,
       {{dress, "19.00", kMarket + "3001", "3001"}}},
      {"new tmall: ID up to the first &, a link without & adds no row",
       TmallLink("4001&rn=a&x=y", "T1") + CPrice("5") + TmallLink("4002", "T2") + CPrice("6") +
           TmallLink("4003&rn=b", "T3") + CPrice("7"),
       PageLayout::kNewTmall,
       3,
       {{"T1", "5", kMarket + "4001", "4001"}, {"T3", "7", kMarket + "4003", "4003"}}},
      {"wangpu and new tmall links: the earlier template wins",
       WangpuLink("5001", "W") + CPrice("1") + TmallLink("5002&r=1", "T") + CPrice("2"),
       PageLayout::kWangpu,
       1,
       {{"W", "1", kMarket + "5001", "5001"}}},
      {"markup in capitals matches",
       "<A CLASS=\"ITEM-NAME\" HREF=\"http://s.test/item.htm?ID=6001\" TARGET=\"_BLANK\">Up</A>"
       "<SPAN CLASS=\"C-PRICE\">2.00</SPAN>",
       PageLayout::kWangpu,
       1,
       {{"Up", "2.00", kMarket + "6001", "6001"}}},
      {"link text across lines",
       WangpuLink("7001", "a\r\nb"),
       PageLayout::kWangpu,
       1,
       {{"a\r\nb", "", kMarket + "7001", "7001"}}},
      {"no layout", "<html><body>" + CPrice("1") + "</body></html>", PageLayout::kNone, 0, {}},
      {"empty page", "", PageLayout::kNone, 0, {}},
  };
  // A single recogniser serves every case, so each result must not depend on pages it saw before.
  const PageRecogniser recogniser(kMarket);
  for (const Case& c : cases) {
    const PageRows found = recogniser.Recognise(c.page);
    EXPECT_EQ(found.layout, c.layout) << c.what;
    // Checked apart from rows because matched links without a usable ID add to this count only.
    EXPECT_EQ(found.linkMatches, c.linkMatches) << c.what;
    EXPECT_EQ(found.rows, c.rows) << c.what;
  }
}

// Twenty links followed by nineteen prices: price i belongs to row i wherever it stands, and the
// twentieth row keeps an empty price instead of being dropped.
TEST(ScanTemplatesTest, PricesPairWithLinksByPositionOnly) {
  std::string page;
  for (int i = 1; i <= 20; ++i) page += WangpuLink(std::to_string(i), "n" + std::to_string(i));
  for (int i = 1; i <= 19; ++i) page += CPrice("p" + std::to_string(i));
  const PageRows found = PageRecogniser(kMarket).Recognise(page);
  ASSERT_EQ(found.rows.size(), 20u);
  for (int i = 1; i <= 19; ++i) EXPECT_EQ(found.rows[i - 1].price, "p" + std::to_string(i));
  EXPECT_EQ(found.rows[19].name, "n20");
  EXPECT_EQ(found.rows[19].price, "");
}

// The engine gives up on this page under the "新天猫" link pattern (too many ways to try); that
// counts as no match, and a layout found before it still decides the rows.
TEST(ScanTemplatesTest, PatternThatGivesUpCountsAsNoMatch) {
  std::string hard;
  for (int i = 0; i < 200; ++i) hard += "<a class=\"item-name\" x href=\"id=1\" id=2 ";
  const PageRecogniser recogniser(kMarket);
  const PageRows none = recogniser.Recognise(hard);
  EXPECT_EQ(none.layout, PageLayout::kNone);
  EXPECT_TRUE(none.rows.empty());

  // The shop street template comes before new tmall, so its one link decides the rows; no
  // StreetPrice follows, hence the empty price.
  const PageRows street = recogniser.Recognise(hard + StreetLink("8001", "S"));
  EXPECT_EQ(street.layout, PageLayout::kShopStreet);
  EXPECT_EQ(street.rows, (std::vector<items::ItemRow>{{"S", "", kMarket + "8001", "8001"}}));
}

// kNone has no name, so LayoutName returns an empty string for it.
TEST(ScanTemplatesTest, LayoutNames) {
  EXPECT_EQ(LayoutName(PageLayout::kPlain), base::Gbk("普通"));
  EXPECT_EQ(LayoutName(PageLayout::kWangpu), base::Gbk("旺铺"));
  EXPECT_EQ(LayoutName(PageLayout::kShopStreet), base::Gbk("店铺街"));
  EXPECT_EQ(LayoutName(PageLayout::kNewTmall), base::Gbk("新天猫"));
  EXPECT_EQ(LayoutName(PageLayout::kNone), "");
}

}  // namespace
}  // namespace collect
