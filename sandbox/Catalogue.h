#pragma once
// The sandbox's deterministic catalogue: every offer, shop, category list and credential it
// serves, built once from a fixed seed. Plain structs, so tests can compute what the program
// should collect and write.
//
// Texts are UTF-8 here; the sandbox serves HTML pages as GBK and gateway answers as UTF-8.
// Offer fields hold element texts exactly as they stand in the offer.get answer, entity
// references included (a subject "T恤&amp;短裤" is written that way into the answer). Picture
// addresses inside the description and the picture paths are relative to the sandbox: the gateway
// writes picture paths as "<scheme>://" + the Host header of the request + path ("https" when the
// sandbox serves https), and description references as "http://" + the Host header + path
// whatever the scheme, since the program finds description pictures by their "http://" alone.
//
// Hosts (any port; the Host header decides which shop a request is for):
//   shop1.localhost  "普通"   230 offers, 12 pages of 20; page 2 shows no price for its 20th offer
//   shop2.localhost  "旺铺"   47 offers, 3 pages; page 1 also holds "新天猫"-style links
//   shop3.localhost  "店铺街" 33 offers, 2 pages
//   shop4.localhost  "新天猫" 28 offers, 2 pages; the 5th link of page 1 has no "&" after its id
//   shop5.localhost  "普通"   800 offers, 40 pages of 20 (a large shop for benchmarks)
//   With --new-offers N every shop lists N more offers (at most 20) after its own.
//   list.localhost   category lists (Catalogue::lists):
//     /search.htm?..&scid=1001&..   "旺铺"   25 offers, 2 pages
//     /search.htm?..&catId=2002&..  "店铺街" 45 offers, 3 pages; search total, no offer count
//     catId 2003, /category-2003.htm "普通" 8 offers; search total, no page count
//     catId 2004                    no offers; search total "0", no page count
//     /page/offerlist_3001.htm      "新天猫" 30 offers, 2 pages
//     /search.htm?keywords=special  "旺铺"   the 8 special offers below, 1 page
// Every host serves "/logo.xml", the gateway, "/offer/<id>.html", "/img/...", and the help and
// chat pages "/help.htm" and "/chat.htm".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// The four listing-page layouts the scanner knows, in the order it tries them.
enum class Layout { kPlain, kWangpu, kShopStreet, kNewTmall };
// The scanner's template name: "普通", "旺铺", "店铺街", "新天猫" (UTF-8).
std::string_view LayoutName(Layout layout);

// How a listing page announces its page count.
enum class PageCountMarker {
  kNone,
  kEmPageCount,  // <em class="page-count">P</em>页
  kUiPageSLen,   // <b class="ui-page-s-len">P</b>
};

// How the product page "/offer/<id>.html" writes its markers.
enum class ProductPageVariant {
  kPlain,              // <title>..</title> and offer_id:"<id>",
  kSpacedTitleTag,     // <title >..</title>
  kUpperCaseTitleTag,  // <TITLE>..</TITLE>
  kNoOfferIdMarker,    // a title, but no offer_id marker
};

struct Feature {
  std::string fid;
  std::string value;
};

struct PriceRange {
  std::string range;  // "1-99", "≥100", or a text with neither sign
  std::string price;
};

// Sales data of one SKU. Empty texts are left out of the answer.
struct SkuSale {
  std::string specId;
  std::string price;
  std::string retailPrice;
  std::string canBookCount;
  std::string saleCount;
};

struct SkuChild {
  std::string fid;
  std::string value;
  SkuSale sale;
};

// One skuArray element. Two-level: children hold the second attribute and the sales data.
// One-level (no children): the element's own sale.
struct SkuGroup {
  std::string fid;
  std::string value;
  std::vector<SkuChild> children;
  SkuSale sale;
};

// One skuPics entry: an element "3216" holding an element named after the attribute value whose
// text is the picture address.
struct SkuPicture {
  std::string value;
  std::string path;  // "/img/sku/..."
};

struct Offer {
  std::string offerId;  // digits
  std::string subject;
  // The title as it stands on listing pages and in the product page's title (HTML text).
  std::string listTitle;
  // The price shown on listing pages; empty: the listing shows no price for it.
  std::string listPrice;
  std::string unit;
  std::string amount;
  std::string retailPrice;  // retailPrice/amount
  std::string productUnitWeight;
  std::string amountOnSale;
  std::string postCategryId;
  std::string sendGoodsId;
  std::string freightTemplateId;
  std::string termOfferProcess;
  std::vector<Feature> features;
  std::vector<PriceRange> priceRanges;
  std::vector<SkuGroup> skus;
  std::vector<SkuPicture> skuPictures;
  std::vector<std::string> imagePaths;  // imageList/originalImageURI, "/img/main/..."
  // Description HTML; picture addresses are written "http://{host}/img/...".
  std::string detailsHtml;
  ProductPageVariant productPage = ProductPageVariant::kPlain;
};

// A run of listing pages: a shop's "/page/offerlist.htm" or one category list.
struct Listing {
  std::string name;  // shown in the page's heading
  Layout layout = Layout::kPlain;
  std::vector<std::size_t> offers;  // positions in Catalogue::offers, in listing order
  int pageSize = 20;
  PageCountMarker pageCountMarker = PageCountMarker::kEmPageCount;
  bool offerCountMarker = true;    // offer-count">N</em>条
  bool searchTotalMarker = false;  // 共搜索到<em>N</span></em>个符合条件的产品
  // "旺铺" only: page 1 also carries a block of "新天猫"-style links (to offers of later pages).
  bool crossLayoutBlock = false;
  // "新天猫" only: the link at this listing position (from 0) is written without "&" after its
  // id; -1 for none.
  int bareIdLink = -1;

  int PageCount() const;  // 0 for an empty listing
  // Positions in `offers` shown on page n (from 1); empty outside 1..PageCount().
  std::vector<std::size_t> OffersOnPage(int page) const;
};

// New products each shop has in store for --new-offers.
inline constexpr int kMaxNewOffers = 20;

struct Shop {
  std::string host;  // without port
  Listing listing;
  // kMaxNewOffers offers (positions in Catalogue::offers) that the shop's listing shows after its
  // own only when the sandbox runs with --new-offers, as if the shop had grown since it was
  // last collected. The gateway and the product pages serve them always.
  std::vector<std::size_t> newOffers;
};

// How a category list is addressed on list.localhost.
enum class ListKind {
  kScid,     // /search.htm?...&scid=<key>&...
  kCatId,    // /search.htm?...&catId=<key>&... and /category-<key>.htm
  kAddress,  // the address itself: /page/offerlist_<n>.htm or /search.htm?keywords=<key>
};

struct CategoryList {
  ListKind kind = ListKind::kScid;
  // kScid, kCatId: the key; kAddress: the path and query of the first page, such as
  // "/page/offerlist_3001.htm" or "/search.htm?keywords=special".
  std::string key;
  Listing listing;
};

struct Credential {
  std::string appKey;     // 7 characters
  std::string appSecret;  // 10 characters
};

struct Catalogue {
  std::vector<Offer> offers;
  std::vector<Shop> shops;
  std::string listHost = "list.localhost";
  std::vector<CategoryList> lists;
  // The three entries of "/logo.xml", in order (restored values).
  std::vector<Credential> credentials;
  // The entry that replaces the second one with --bad-key-in-list; the gateway does not know it.
  Credential badCredential;
  // Offers that exercise the worker's edge cases; all on the list "keywords=special".
  std::vector<std::string> specialOfferIds;

  const Offer* FindOffer(std::string_view offerId) const;
  const Shop* FindShop(std::string_view host) const;  // host without port, lower case
  const CategoryList* FindList(ListKind kind, std::string_view key) const;
};

// The catalogue (built on first use; read-only afterwards, safe to share between threads).
const Catalogue& TheCatalogue();

// Special offers (see Catalogue::specialOfferIds):
// subject with double quotes, "&amp;", "*", "|" and "?"; two-level SKUs, one parent with three
// children.
inline constexpr std::string_view kOfferCleanedTitle = "610000000001";
// subject with "&apos;" and "&amp;amp;".
inline constexpr std::string_view kOfferApostropheTitle = "610000000002";
// subject made only of "*" and "?".
inline constexpr std::string_view kOfferStarTitle = "610000000003";
// empty subject (the worker adds no line for it).
inline constexpr std::string_view kOfferEmptyTitle = "610000000004";
// no features, price ranges, SKUs, SKU pictures or main pictures; empty amountOnSale; a
// description without pictures.
inline constexpr std::string_view kOfferBare = "610000000005";
// one-level SKUs, one with empty price and retail price; ranges "1-99" 12.50 and "≥100" 11.00.
inline constexpr std::string_view kOfferOneLevelSkus = "610000000006";
// a range with neither "-" nor "≥", and "≥500".
inline constexpr std::string_view kOfferOddRanges = "610000000007";
// a description with every entity the cleaner knows, line breaks, a lone carriage return, picture
// addresses with repeated Chinese characters, a "%20" and one that is not a picture.
inline constexpr std::string_view kOfferRichDescription = "610000000008";

// The product host that "普通" listing links point at
// ("http://detail.localhost:<port>/offer/<id>.html", "https://..." when the sandbox serves https).
inline constexpr std::string_view kProductHost = "detail.localhost";

// Description HTML with "{host}" replaced by pictureHost ("127.0.0.1:8964").
std::string DetailsHtml(const Offer& offer, std::string_view pictureHost);
// The same text as it stands in the answer's details element: "&", "<", ">" and double quotes
// written as entity references.
std::string DetailsAnswerText(const Offer& offer, std::string_view pictureHost);

}  // namespace sandbox
