/*
 * Builds a fixed catalogue of sandbox offers, shops and category lists once, on first use through
 * TheCatalogue, from seeded dice. Every offer lives in one vector, and shops, lists and new
 * arrivals hold positions into it. Content depends on the order of dice draws, so any added,
 * removed or reordered draw, or table entry, changes all later offers. The large shop and the new
 * arrivals draw from dice of their own, which keeps the rest stable. Descriptions carry a "{host}"
 * placeholder that DetailsHtml fills in; DetailsAnswerText then turns the markup into entity text.
 */
#include "sandbox/Catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>

#include "base/Text.h"

namespace sandbox {
namespace {

// Draws from a fixed-seed Mersenne twister. Only its raw output is used (the standard fixes it
// exactly), never a library distribution, so every build serves the same catalogue.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // Reduces raw engine output modulo n, so each result lies in 0 to n-1.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::mt19937 engine_;
};

// Splits a cent count into whole units and a two-digit remainder: 1999 gives "19.99", and 15 gives
// "0.15".
std::string Money(std::int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

// Draws 32 times, one hex digit each.
std::string HexId(Dice& dice) {
  static const char kDigits[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) id += kDigits[dice.Below(16)];
  return id;
}

// Word tables for Pick. The position of each entry decides which word a draw yields, so reordering
// an entry changes the catalogue.
const char* const kPrefixes[] = {"2024夏季新款", "韩版", "欧美风",   "加厚保暖", "复古",
                                 "简约百搭",     "宽松", "修身显瘦", "中老年",   "ins风"};
const char* const kMaterials[] = {"真丝", "雪纺", "牛仔", "针织", "亚麻", "纯棉", "羊毛"};
const char* const kNouns[] = {"连衣裙", "T恤",    "衬衫", "半身裙", "外套",   "卫衣",
                              "毛衣",   "阔腿裤", "风衣", "马甲",   "羽绒服", "背心"};
const char* const kStyles[] = {"通勤", "休闲", "甜美", "街头", "文艺"};
const char* const kSeasons[] = {"春季", "夏季", "秋季", "冬季", "四季"};
const char* const kBrands[] = {"澜语", "木棉记", "素衣坊", "青柠"};
const char* const kUnits[] = {"件", "条", "套"};
const char* const kColours[] = {"黑色", "白色", "红色", "藏青色", "卡其色", "浅灰色"};
const char* const kSizes[] = {"S", "M", "L", "XL", "XXL"};
const char* const kPostCategories[] = {"1031910", "127424004", "50000671", "122704002"};
const char* const kFreightTemplates[] = {"1", "10125", "2088"};
const char* const kTerms[] = {"-1", "30", "90", "180"};
const char* const kPictureWords[] = {"细节图", "面料展示", "模特实拍", "尺码表"};

struct Prices {
  std::int64_t first = 0;  // price of the smallest quantity, in cents
  std::int64_t retail = 0;
};

// Lower tiers are 92% and 85% of the first price, with integer division truncating. Example: 1999
// gives 1839 and 1699 cents. One draw picks three tiers, two tiers, or a single tier from quantity
// 3.
std::vector<PriceRange> RangesFor(Dice& dice, const Prices& p) {
  const std::int64_t second = p.first * 92 / 100;
  const std::int64_t third = p.first * 85 / 100;
  switch (dice.Below(3)) {
    case 0:
      return {{"1-49", Money(p.first)}, {"50-199", Money(second)}, {"≥200", Money(third)}};
    case 1:
      return {{"2-99", Money(p.first)}, {"≥100", Money(second)}};
    default:
      return {{"≥3", Money(p.first)}};
  }
}

// Uses 34 draws: 32 for the spec ID, then book count 50 to 999 and sale count 0 to 299.
SkuSale SaleFor(Dice& dice, const std::string& price, const std::string& retail) {
  SkuSale sale;
  sale.specId = HexId(dice);
  sale.price = price;
  sale.retailPrice = retail;
  sale.canBookCount = std::to_string(50 + dice.Below(950));
  sale.saleCount = std::to_string(dice.Below(300));
  return sale;
}

// The description mixes "\r\n" and lone "\n" endings, lower- and upper-case img tags, a table
// background, and an address with a query and "&amp;". Each picture address keeps the "{host}"
// placeholder, and the title is embedded, which Retitle relies on.
std::string StandardDetails(const std::string& title, const std::string& material,
                            const std::string& style, const std::string& id,
                            const std::string& pictureWord) {
  return "<p style=\"text-align:center;\"><span style=\"font-size:16px;color:#c00000;\">" + title +
         "</span></p>\r\n"
         "<p>面料：" +
         material + ", 里料：聚酯纤维, 风格：" + style +
         "</p>\r\n"
         "<p><IMG src=\"http://{host}/img/desc/" +
         id +
         "_1.jpg\" align=\"absmiddle\" border=\"0\"></p>\r\n"
         "<p><img style=\"width:750px;\" src=\"http://{host}/img/desc/" +
         pictureWord + "_" + id +
         ".jpg\"></p>\n"
         "<table width=\"750\" background=\"http://{host}/img/bg/" +
         id +
         ".gif\"><tbody><tr><td>&nbsp;洗涤说明：手洗, 不可漂白</td></tr></tbody></table>\r\n"
         "<p><img src=\"http://{host}/img/taobao/imgextra/" +
         id + "_2.png?w=750&amp;h=500\"></p>";
}

// A complete offer with two- or one-level SKUs (or none), picked by the dice.
Offer GenerateOffer(Dice& dice, const std::string& id) {
  Offer offer;
  offer.offerId = id;
  const std::string material = dice.Pick(kMaterials);
  const std::string style = dice.Pick(kStyles);
  // The style code is one letter A to F followed by 1000 to 9999, for example "C4821".
  const std::string code = std::string(1, static_cast<char>('A' + dice.Below(6))) +
                           std::to_string(1000 + dice.Below(9000));
  offer.subject =
      std::string(dice.Pick(kPrefixes)) + material + dice.Pick(kNouns) + " " + style + "款 " + code;
  offer.listTitle = offer.subject;

  Prices prices;
  // The first price runs from 1500 to 19899 cents (15.00 to 198.99). Retail is 1.8 times that,
  // truncated: 2000 gives 3600.
  prices.first = 1500 + dice.Below(18400);
  prices.retail = prices.first * 18 / 10;
  offer.priceRanges = RangesFor(dice, prices);
  offer.listPrice = Money(prices.first);
  offer.retailPrice = Money(prices.retail);
  offer.unit = dice.Pick(kUnits);
  offer.amount = std::to_string(500 + dice.Below(9500));
  offer.amountOnSale = std::to_string(100 + dice.Below(5000));
  // Weights run from 15 to 149 hundredths, written as "0.15" to "1.49".
  offer.productUnitWeight = Money(15 + dice.Below(135));
  offer.postCategryId = dice.Pick(kPostCategories);
  offer.sendGoodsId = std::to_string(5012000 + dice.Below(9));
  offer.freightTemplateId = dice.Pick(kFreightTemplates);
  offer.termOfferProcess = dice.Pick(kTerms);

  offer.features = {{"287", material}, {"1398", code}, {"2176", dice.Pick(kBrands)}};
  // Season and style features are each added on a one-in-two draw.
  if (dice.Below(2) == 0) offer.features.push_back({"346", dice.Pick(kSeasons)});
  if (dice.Below(2) == 0) offer.features.push_back({"100000729", style});

  // One draw out of ten: six give two-level SKUs, three give one-level SKUs, and one gives none.
  const std::uint32_t skuKind = dice.Below(10);  // 0-5 two-level, 6-8 one-level, 9 none
  if (skuKind <= 8) {
    // Two or three colours run on from a random start, wrapping around the colour table. Two to
    // four sizes run on from a start where the run still fits: with four sizes, firstSize is 0 or
    // 1, so the last index is at most 4.
    const std::uint32_t colours = 2 + dice.Below(2);
    const std::uint32_t firstColour = dice.Below(std::size(kColours));
    const std::uint32_t sizes = 2 + dice.Below(3);
    const std::uint32_t firstSize = dice.Below(std::size(kSizes) - sizes + 1);
    // On three draws in four, each colour gets its own SKU picture, numbered from 1 in colour
    // order.
    const bool withPictures = dice.Below(4) != 0;
    for (std::uint32_t c = 0; c < colours; ++c) {
      SkuGroup group;
      group.fid = "3216";
      group.value = kColours[(firstColour + c) % std::size(kColours)];
      // Two-level groups hold one sale per size child. One-level groups carry a single sale on the
      // colour itself.
      if (skuKind <= 5) {
        for (std::uint32_t s = 0; s < sizes; ++s) {
          group.children.push_back(
              {"450", kSizes[firstSize + s], SaleFor(dice, offer.listPrice, offer.retailPrice)});
        }
      } else {
        group.sale = SaleFor(dice, offer.listPrice, offer.retailPrice);
      }
      if (withPictures) {
        offer.skuPictures.push_back(
            {group.value, "/img/sku/" + id + "_" + std::to_string(c + 1) + ".jpg"});
      }
      offer.skus.push_back(std::move(group));
    }
  }

  // One to four main pictures; the second is always a .png.
  const std::uint32_t images = 1 + dice.Below(4);
  for (std::uint32_t i = 1; i <= images; ++i) {
    offer.imagePaths.push_back("/img/main/" + id + "_" + std::to_string(i) +
                               (i == 2 ? ".png" : ".jpg"));
  }
  offer.detailsHtml = StandardDetails(offer.subject, material, style, id, dice.Pick(kPictureWords));
  return offer;
}

// Each pair is a colour and a number of sizes, always taken from "S" upward. The count must stay
// within the five sizes in kSizes; the callers here pass at most 3.
std::vector<SkuGroup> TwoLevel(Dice& dice, const Offer& offer,
                               const std::vector<std::pair<std::string, int>>& colours) {
  std::vector<SkuGroup> groups;
  for (const auto& [colour, sizes] : colours) {
    SkuGroup group{"3216", colour, {}, {}};
    for (int s = 0; s < sizes; ++s)
      group.children.push_back(
          {"450", kSizes[s], SaleFor(dice, offer.listPrice, offer.retailPrice)});
    groups.push_back(std::move(group));
  }
  return groups;
}

// Gives a special offer its own title, in the description too.
void Retitle(Offer& offer, std::string subject, std::string listTitle) {
  // Must run before listTitle is overwritten: the generated description embeds the old title, and
  // that title is what gets found and replaced.
  offer.detailsHtml = base::ReplaceAll(offer.detailsHtml, offer.listTitle, listTitle);
  offer.subject = std::move(subject);
  offer.listTitle = std::move(listTitle);
}

// Each special starts from a generated offer with a fixed ID, which uses up dice draws, and then
// has fields overridden. Push order fixes their order in the special list.
std::vector<Offer> SpecialOffers(Dice& dice) {
  std::vector<Offer> specials;
  auto base = [&](std::string_view id) { return GenerateOffer(dice, std::string(id)); };

  Offer cleaned = base(kOfferCleanedTitle);
  // The subject holds raw quotes while the list title holds &quot; entities; both share "&amp;",
  // "*", "|" and "?".
  Retitle(cleaned, "韩版\"百搭\"T恤&amp;短裤*两件套|包邮?",
          "韩版&quot;百搭&quot;T恤&amp;短裤*两件套|包邮?");
  cleaned.skus = TwoLevel(dice, cleaned, {{"黑色", 3}, {"白色", 2}});
  cleaned.skuPictures = {{"黑色", "/img/sku/610000000001_1.jpg"},
                         {"白色", "/img/sku/610000000001_2.jpg"}};
  specials.push_back(std::move(cleaned));

  Offer apostrophe = base(kOfferApostropheTitle);
  // The subject carries &apos; and a doubly escaped "&amp;amp;", while the list title has a plain
  // apostrophe and a single "&amp;".
  Retitle(apostrophe, "女士&apos;s 真皮钱包 &amp;amp; 卡包", "女士's 真皮钱包 &amp; 卡包");
  specials.push_back(std::move(apostrophe));

  Offer stars = base(kOfferStarTitle);
  Retitle(stars, "*?*?", "*?*?");
  specials.push_back(std::move(stars));

  Offer untitled = base(kOfferEmptyTitle);
  // An empty subject beside a non-empty list title.
  Retitle(untitled, "", "标题缺失的商品");
  specials.push_back(std::move(untitled));

  // Set without Retitle because the whole description is replaced. Sale amount, features, price
  // ranges, SKUs and pictures are all emptied.
  Offer bare = base(kOfferBare);
  bare.subject = "基础款纯色打底衫 无规格";
  bare.listTitle = bare.subject;
  bare.amountOnSale.clear();
  bare.features.clear();
  bare.priceRanges.clear();
  bare.skus.clear();
  bare.skuPictures.clear();
  bare.imagePaths.clear();
  bare.detailsHtml = "<p>纯棉面料, 舒适透气</p>\r\n<p>现货速发</p>";
  specials.push_back(std::move(bare));

  Offer oneLevel = base(kOfferOneLevelSkus);
  Retitle(oneLevel, "纯色棉麻抱枕套 一级规格", "纯色棉麻抱枕套 一级规格");
  oneLevel.listPrice = "12.50";
  oneLevel.retailPrice = "25.00";
  oneLevel.priceRanges = {{"1-99", "12.50"}, {"≥100", "11.00"}};
  oneLevel.skus.clear();
  for (const char* colour : {"红色", "蓝色", "绿色"}) {
    SkuGroup group{"3216", colour, {}, SaleFor(dice, "12.50", "25.00")};
    // The blue group keeps a sale whose price and retail price are empty.
    if (group.value == "蓝色") {
      group.sale.price.clear();
      group.sale.retailPrice.clear();
    }
    oneLevel.skus.push_back(std::move(group));
  }
  oneLevel.skuPictures = {{"红色", "/img/sku/610000000006_1.jpg"}};
  specials.push_back(std::move(oneLevel));

  Offer oddRanges = base(kOfferOddRanges);
  Retitle(oddRanges, "加绒加厚卫衣 大码批发", "加绒加厚卫衣 大码批发");
  oddRanges.listPrice = "9.80";
  // A first range label that fits neither the "n-m" nor the "≥n" form, and one SKU picture in
  // .gif.
  oddRanges.priceRanges = {{"10件以上", "9.80"}, {"≥500", "9.50"}};
  oddRanges.skus = TwoLevel(dice, oddRanges, {{"浅灰色", 3}, {"卡其色", 3}});
  oddRanges.skuPictures = {{"浅灰色", "/img/sku/610000000007_1.jpg"},
                           {"卡其色", "/img/sku/610000000007_2.gif"}};
  specials.push_back(std::move(oddRanges));

  Offer rich = base(kOfferRichDescription);
  rich.subject = "夏日清凉 条纹吊带裙/度假风:沙滩裙";
  rich.listTitle = rich.subject;
  // HTML entities written both by name and by number, a lone "\r", upper-case tags, Chinese and
  // %20 file names, a non-picture path, and an img with alt before src.
  rich.detailsHtml =
      "<p>&ldquo;夏日清凉&rdquo;系列&hellip;&mdash;限时特惠&nbsp;&nbsp;全场包邮, 满2件9折</p>\r\n"
      "<p>尺码说明：\"S\" 适合90-100斤, \"M\" 适合100-110斤 &copy; &#169;</p>\n"
      "<p>单独回车\r保留</p>\r\n"
      "<P><IMG SRC=\"http://{host}/img/desc/裙裙摆摆.jpg\" BORDER=\"0\"></P>\r\n"
      "<p><img src=\"http://{host}/img/desc/size%20chart.jpg\"></p>\r\n"
      "<div style=\"width:750px;\" background=\"http://{host}/img/bg/条纹背景.png\">&nbsp;</div>\n"
      "<p><img src=\"http://{host}/missing/not-a-picture.jpg\"></p>\r\n"
      "<p><img alt=\"淘宝图\" "
      "src=\"http://{host}/img/taobao/imgextra/TB2sandbox.jpg?x=1&amp;y=2\"></p>";
  specials.push_back(std::move(rich));
  return specials;
}

// Example: listing 2, position 4 gives 530000000000 + 20000000 + 5000 + a draw of 0 to 999, i.e.
// 530020005000 to 530020005999. Listings use numbers 1 to 10 in Build and new arrivals use 21
// upward, so their ID ranges do not meet.
std::string OfferIdFor(int listingNumber, int position, Dice& dice) {
  const std::uint64_t id = 530000000000ULL +
                           static_cast<std::uint64_t>(listingNumber) * 10000000ULL +
                           static_cast<std::uint64_t>(position + 1) * 1000ULL + dice.Below(1000);
  return std::to_string(id);
}

// Appends `count` generated offers and returns their positions.
std::vector<std::size_t> AddOffers(Catalogue& catalogue, Dice& dice, int listingNumber, int count) {
  std::vector<std::size_t> positions;
  for (int i = 0; i < count; ++i) {
    // The position is taken before the push, so it indexes the offer about to be added. The ID
    // draw happens before the offer's own draws.
    positions.push_back(catalogue.offers.size());
    catalogue.offers.push_back(GenerateOffer(dice, OfferIdFor(listingNumber, i, dice)));
  }
  return positions;
}

Catalogue Build() {
  Catalogue catalogue;
  // This one sequence of draws fixes every shop, list and special offer built below in call order.
  Dice dice(20240611u);

  catalogue.credentials = {
      {"5108261", "Xq3LmZ8tRb"}, {"7340915", "p7WkN2vYc4"}, {"2296483", "Hd9sF0aJe6"}};
  catalogue.badCredential = {"9900417", "Zz0BadKey9"};

  struct ShopPlan {
    const char* host;
    const char* name;
    Layout layout;
    int offers;
    PageCountMarker marker;
  };
  // Shops numbered 1 to 4, with 230, 47, 33 and 28 offers.
  const ShopPlan shops[] = {
      {"shop1.localhost", "杭州澜语服饰有限公司", Layout::kPlain, 230,
       PageCountMarker::kEmPageCount},
      {"shop2.localhost", "木棉记女装旗舰店", Layout::kWangpu, 47, PageCountMarker::kUiPageSLen},
      {"shop3.localhost", "素衣坊小店", Layout::kShopStreet, 33, PageCountMarker::kEmPageCount},
      {"shop4.localhost", "青柠天猫专营店", Layout::kNewTmall, 28, PageCountMarker::kUiPageSLen},
  };
  int listingNumber = 0;
  for (const ShopPlan& plan : shops) {
    Shop shop;
    shop.host = plan.host;
    shop.listing.name = plan.name;
    shop.listing.layout = plan.layout;
    shop.listing.pageCountMarker = plan.marker;
    shop.listing.offers = AddOffers(catalogue, dice, ++listingNumber, plan.offers);
    catalogue.shops.push_back(std::move(shop));
  }
  // shop1: the four product-page variants, and a page of 20 links with 19 prices.
  const Listing& shop1 = catalogue.shops[0].listing;
  // Offer index 39 needs at least 40 offers; shop1 has 230.
  catalogue.offers[shop1.offers[1]].productPage = ProductPageVariant::kSpacedTitleTag;
  catalogue.offers[shop1.offers[2]].productPage = ProductPageVariant::kUpperCaseTitleTag;
  catalogue.offers[shop1.offers[3]].productPage = ProductPageVariant::kNoOfferIdMarker;
  catalogue.offers[shop1.offers[39]].listPrice.clear();
  catalogue.shops[1].listing.crossLayoutBlock = true;
  catalogue.shops[3].listing.bareIdLink = 4;

  // Increments listingNumber on each call, so the five lists below are listings 5 to 9 in call
  // order.
  auto addList = [&](ListKind kind, std::string key, const char* name, Layout layout, int offers,
                     PageCountMarker marker, bool offerCount, bool searchTotal) {
    CategoryList list;
    list.kind = kind;
    list.key = std::move(key);
    list.listing.name = name;
    list.listing.layout = layout;
    list.listing.pageCountMarker = marker;
    list.listing.offerCountMarker = offerCount;
    list.listing.searchTotalMarker = searchTotal;
    list.listing.offers = AddOffers(catalogue, dice, ++listingNumber, offers);
    catalogue.lists.push_back(std::move(list));
  };
  addList(ListKind::kScid, "1001", "连衣裙", Layout::kWangpu, 25, PageCountMarker::kEmPageCount,
          true, false);
  addList(ListKind::kCatId, "2002", "针织毛衣", Layout::kShopStreet, 45,
          PageCountMarker::kUiPageSLen, false, true);
  addList(ListKind::kCatId, "2003", "亚麻衬衫", Layout::kPlain, 8, PageCountMarker::kNone, false,
          true);
  // A list with no offers at all.
  addList(ListKind::kCatId, "2004", "已下架分类", Layout::kWangpu, 0, PageCountMarker::kNone, false,
          true);
  addList(ListKind::kAddress, "/page/offerlist_3001.htm", "新品上架", Layout::kNewTmall, 30,
          PageCountMarker::kUiPageSLen, true, false);

  // Built without addList, so it takes no listing number and no count markers. Its IDs go into
  // specialOfferIds in the same order as its positions.
  CategoryList special;
  special.kind = ListKind::kAddress;
  special.key = "/search.htm?keywords=special";
  special.listing.name = "特别款";
  special.listing.layout = Layout::kWangpu;
  for (Offer& offer : SpecialOffers(dice)) {
    catalogue.specialOfferIds.push_back(offer.offerId);
    special.listing.offers.push_back(catalogue.offers.size());
    catalogue.offers.push_back(std::move(offer));
  }
  catalogue.lists.push_back(std::move(special));

  // shop5: a large shop for whole-shop benchmarks, 40 pages of 20. Added last and drawn from dice
  // of its own, so every offer, shop and list above stays exactly as it was.
  Dice largeShopDice(20261217u);
  Shop large;
  large.host = "shop5.localhost";
  large.listing.name = "澜语服饰批发总店";
  large.listing.layout = Layout::kPlain;
  large.listing.pageCountMarker = PageCountMarker::kEmPageCount;
  // Listing number 10.
  large.listing.offers = AddOffers(catalogue, largeShopDice, ++listingNumber, 800);
  catalogue.shops.push_back(std::move(large));

  // New arrivals of every shop, for --new-offers. Drawn last from dice of their own, so nothing
  // above changes.
  Dice newOfferDice(20250301u);
  // New arrivals are appended after every other offer, as listing 21 for shop1 through 25 for
  // shop5.
  for (std::size_t i = 0; i < catalogue.shops.size(); ++i) {
    catalogue.shops[i].newOffers =
        AddOffers(catalogue, newOfferDice, 21 + static_cast<int>(i), kMaxNewOffers);
  }
  return catalogue;
}

}  // namespace

std::string_view LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kPlain:
      return "普通";
    case Layout::kWangpu:
      return "旺铺";
    case Layout::kShopStreet:
      return "店铺街";
    case Layout::kNewTmall:
      return "新天猫";
  }
  // Returns an empty view for a value outside the four layouts.
  return {};
}

int Listing::PageCount() const {
  if (pageSize <= 0) return 0;
  // Ceiling division: 47 offers at 20 per page give 3 pages. A non-positive pageSize gives 0, so
  // OffersOnPage then returns nothing.
  return static_cast<int>((offers.size() + pageSize - 1) / pageSize);
}

std::vector<std::size_t> Listing::OffersOnPage(int page) const {
  // Pages count from 1. The last page may be short: page 3 of 47 at 20 per page holds positions 40
  // to 46.
  if (page < 1 || page > PageCount()) return {};
  const std::size_t first = static_cast<std::size_t>(page - 1) * pageSize;
  const std::size_t last = std::min(offers.size(), first + pageSize);
  return {offers.begin() + first, offers.begin() + last};
}

const Offer* Catalogue::FindOffer(std::string_view offerId) const {
  // Linear scan that returns the first match, or nullptr. For the catalogue TheCatalogue returns,
  // which is never changed after Build, the pointer stays valid.
  for (const Offer& offer : offers)
    if (offer.offerId == offerId) return &offer;
  return nullptr;
}

const Shop* Catalogue::FindShop(std::string_view host) const {
  for (const Shop& shop : shops)
    if (shop.host == host) return &shop;
  return nullptr;
}

const CategoryList* Catalogue::FindList(ListKind kind, std::string_view key) const {
  for (const CategoryList& list : lists)
    if (list.kind == kind && list.key == key) return &list;
  return nullptr;
}

const Catalogue& TheCatalogue() {
  // A function-local static, built once on first call; the language makes that first construction
  // thread-safe.
  static const Catalogue catalogue = Build();
  return catalogue;
}

std::string DetailsHtml(const Offer& offer, std::string_view pictureHost) {
  return base::ReplaceAll(offer.detailsHtml, "{host}", pictureHost);
}

std::string DetailsAnswerText(const Offer& offer, std::string_view pictureHost) {
  // "&" is escaped first, so the entities added by the later steps are not escaped again. An
  // "&amp;" already in the description becomes "&amp;amp;".
  std::string text = base::ReplaceAll(DetailsHtml(offer, pictureHost), "&", "&amp;");
  text = base::ReplaceAll(text, "<", "&lt;");
  text = base::ReplaceAll(text, ">", "&gt;");
  return base::ReplaceAll(text, "\"", "&quot;");
}

}  // namespace sandbox
