/*
 * Renders the sandbox's HTML pages and gateway XML answers as strings built from catalogue
 * records. ListingPage puts together a page head, a count summary whose markers the listing turns
 * on, an optional recommendation block and one item per offer in the listing's layout. ProductPage
 * writes an offer's own page in its title variant. OfferAnswer builds the offer.get XML, which
 * TruncatedAnswer can cut short and ErrorAnswer stands in for on a refusal. The helpers share no
 * state, and every call returns a newly built string.
 */
#include "sandbox/Pages.h"

#include "platform_api/CredentialPool.h"

namespace sandbox {
namespace {

// The meta tag names GBK even though the string is UTF-8, because the routes convert HTML pages to
// GBK before they send them.
std::string PageHead(std::string_view title) {
  return "<!DOCTYPE html>\n<html>\n<head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n"
         "<title>" +
         std::string(title) + "</title>\n</head>\n<body>\n";
}

// Each marker appears only when the listing turns it on, so listings differ in which count a
// reader can find. The count is the number of offers across all pages, not on this page.
std::string ListingSummary(const Listing& listing, int page) {
  const std::string count = std::to_string(listing.offers.size());
  const std::string pages = std::to_string(listing.PageCount());
  std::string html = "<div class=\"list-summary\">\n";
  if (listing.offerCountMarker)
    html += "共<em class=\"offer-count\">" + count + "</em>条相关产品\n";
  if (listing.searchTotalMarker)
    html += "<span class=\"total\">共搜索到<em>" + count + "</span></em>个符合条件的产品</span>\n";
  // This picks one of two spellings of the page count, or none. Both spellings show the requested
  // page number next to the listing's PageCount.
  switch (listing.pageCountMarker) {
    case PageCountMarker::kEmPageCount:
      html += "<span class=\"page-info\">第" + std::to_string(page) +
              "页 共<em class=\"page-count\">" + pages + "</em>页</span>\n";
      break;
    case PageCountMarker::kUiPageSLen:
      html += "<span class=\"ui-page-s\">第" + std::to_string(page) +
              "页/<b class=\"ui-page-s-len\">" + pages + "</b></span>\n";
      break;
    case PageCountMarker::kNone:
      break;
  }
  return html + "</div>\n";
}

// "普通": the link pattern wants a line feed and a tab before the anchor and a line feed and two
// tabs after it; the price pattern a line feed, eight spaces and a tab before the em tag.
std::string PlainItem(const Offer& offer, std::string_view port, std::string_view scheme) {
  const std::string link = std::string(scheme) + "://" + std::string(kProductHost) +
                           (port.empty() ? "" : ":" + std::string(port)) + "/offer/" +
                           offer.offerId + ".html";
  std::string html = "<li class=\"offer-item\">\n<div class=\"image\">\n\t<a href=\"" + link +
                     "\" title=\"" + offer.listTitle +
                     "\" target=\"_blank\">\n\t\t<img src=\"/img/list/" + offer.offerId +
                     ".jpg\" alt=\"\"></a>\n</div>\n";
  // An empty listPrice stands for a negotiated price: the item shows 面议 instead of the yen sign
  // and the em-wrapped figure.
  if (offer.listPrice.empty()) {
    html += "<div class=\"price\">面议</div>\n";
  } else {
    html += "<div class=\"price\"><span class=\"rmb\">&yen;</span>\n        \t<em>" +
            offer.listPrice + "</em></div>\n";
  }
  return html + "<div class=\"title\">" + offer.listTitle + "</div>\n</li>\n";
}

// This price block is shared by the Wangpu and new-Tmall layouts, and it gives 面议 for an empty
// listPrice just as the other layouts do.
std::string PriceSpan(const Offer& offer) {
  if (offer.listPrice.empty()) return "<div class=\"cprice-area\">面议</div>\n";
  return "<div class=\"cprice-area\"><span class=\"symbol\">&yen;</span><span class=\"c-price\">" +
         offer.listPrice + "</span></div>\n";
}

std::string WangpuItem(const Offer& offer) {
  // The link has no scheme and no port, so it resolves against the scheme of the page that holds
  // it.
  const std::string link = "//item.localhost/item.htm?id=" + offer.offerId;
  return "<dl class=\"item\" data-id=\"" + offer.offerId +
         "\">\n<dt class=\"photo\"><img src=\"/img/list/" + offer.offerId +
         ".jpg\" alt=\"\"></dt>\n<dd class=\"detail\">\n<a class=\"item-name\" href=\"" + link +
         "\" target=\"_blank\">" + offer.listTitle + "</a>\n" + PriceSpan(offer) + "</dd>\n</dl>\n";
}

// "店铺街": two spaces before href.
std::string ShopStreetItem(const Offer& offer, std::string_view scheme) {
  // Unlike the "普通" link, this one names the scheme but never a port.
  std::string html = "<dl class=\"item\">\n<dt class=\"photo\"><a title=\"" + offer.listTitle +
                     "\"  href=\"" + std::string(scheme) +
                     "://item.localhost/item.htm?id=" + offer.offerId +
                     "\" target=\"_blank\"><img src=\"/img/list/" + offer.offerId +
                     ".jpg\" alt=\"\"></a></dt>\n<dd class=\"detail\">";
  if (offer.listPrice.empty())
    html += "<div class=\"price\">面议</div>";
  else
    html += "<div class=\"price\"><strong>" + offer.listPrice + " 元</strong></div>";
  return html + "</dd>\n</dl>\n";
}

// With bareId set, the id ends the query; otherwise two more parameters follow it.
std::string NewTmallLink(const Offer& offer, bool bareId) {
  std::string link = "//detail.tmall.localhost/item.htm?id=" + offer.offerId;
  if (!bareId) link += "&rn=sandbox&abbucket=1";
  return "<a class=\"item-name\" data-spm=\"d4918\" href=\"" + link + "\" target=\"_blank\">" +
         offer.listTitle + "</a>\n";
}

std::string NewTmallItem(const Offer& offer, bool bareId) {
  return "<dl class=\"item\" data-id=\"" + offer.offerId +
         "\">\n<dt class=\"photo\"><img src=\"/img/list/" + offer.offerId +
         ".jpg\" alt=\"\"></dt>\n<dd class=\"detail\">\n" + NewTmallLink(offer, bareId) +
         PriceSpan(offer) + "</dd>\n</dl>\n";
}

std::string XmlElement(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

// Empty fields are left out entirely rather than written as empty elements, so a reader finds the
// element missing.
std::string SaleElements(const SkuSale& sale) {
  std::string xml;
  auto add = [&](std::string_view name, const std::string& text) {
    if (!text.empty()) xml += XmlElement(name, text);
  };
  add("specId", sale.specId);
  add("price", sale.price);
  add("retailPrice", sale.retailPrice);
  add("canBookCount", sale.canBookCount);
  add("saleCount", sale.saleCount);
  return xml;
}

}  // namespace

std::string ListingPage(const Catalogue& catalogue, const Listing& listing, int page,
                        std::string_view port, std::string_view scheme) {
  std::string html = PageHead(listing.name + " - 供应产品");
  html += "<div id=\"header\"><h1 class=\"shop-name\">" + listing.name + "</h1></div>\n";
  html += ListingSummary(listing, page);

  // OffersOnPage gives indexes into catalogue.offers. For a page past the last one it is empty,
  // and the no-result paragraph below is written instead.
  const std::vector<std::size_t> onPage = listing.OffersOnPage(page);
  // Only page 1 gets this block. It takes up to three offers starting at the first offer of page
  // 2. With pageSize 20 and 25 offers, positions 20, 21 and 22 are used. A listing with no more
  // than pageSize offers gets an empty block.
  if (listing.crossLayoutBlock && page == 1) {
    // Recommended offers from later pages, written like the "新天猫" layout.
    html += "<div class=\"rec-items\"><h3>掌柜推荐</h3>\n";
    for (std::size_t i = listing.pageSize; i < listing.offers.size() && i < listing.pageSize + 3u;
         ++i)
      html += NewTmallLink(catalogue.offers[listing.offers[i]], false);
    html += "</div>\n";
  }

  html += "<div class=\"offer-list\">\n";
  // This is the position of the page's first offer within the whole listing. For example, page 3
  // with pageSize 20 starts at 40.
  const std::size_t firstPosition = static_cast<std::size_t>(page - 1) * listing.pageSize;
  for (std::size_t i = 0; i < onPage.size(); ++i) {
    const Offer& offer = catalogue.offers[onPage[i]];
    switch (listing.layout) {
      case Layout::kPlain:
        html += PlainItem(offer, port, scheme);
        break;
      case Layout::kWangpu:
        html += WangpuItem(offer);
        break;
      case Layout::kShopStreet:
        html += ShopStreetItem(offer, scheme);
        break;
      case Layout::kNewTmall:
        // bareIdLink counts positions across the whole listing, and a negative value turns it off.
        // With bareIdLink 41, page 3 and pageSize 20, the item at i = 1 gets the bare link.
        html += NewTmallItem(offer,
                             listing.bareIdLink >= 0 &&
                                 firstPosition + i == static_cast<std::size_t>(listing.bareIdLink));
        break;
    }
  }
  if (onPage.empty()) html += "<p class=\"no-result\">没有找到相关产品</p>\n";
  // The footer is written whatever pageCountMarker says, so every listing page carries its page
  // number and total here.
  html += "</div>\n<div class=\"pagination\">第 " + std::to_string(page) + " 页，共 " +
          std::to_string(listing.PageCount()) + " 页</div>\n</body>\n</html>\n";
  return html;
}

// The variant decides how the title tag is spelled; any variant without its own spelling gets the
// plain lower-case tag.
std::string ProductPage(const Offer& offer) {
  std::string title;
  switch (offer.productPage) {
    case ProductPageVariant::kSpacedTitleTag:
      title = "<title >" + offer.listTitle + "</title>";
      break;
    case ProductPageVariant::kUpperCaseTitleTag:
      title = "<TITLE>" + offer.listTitle + "</TITLE>";
      break;
    default:
      title = "<title>" + offer.listTitle + "</title>";
      break;
  }
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n" +
      title + "\n</head>\n<body>\n<script type=\"text/javascript\">\nvar iDetailConfig = {\n";
  // Only kNoOfferIdMarker leaves out the offer_id line; unit and refPrice are written for every
  // variant.
  if (offer.productPage != ProductPageVariant::kNoOfferIdMarker)
    html += "    offer_id:\"" + offer.offerId + "\",\n";
  html += "    unit:\"" + offer.unit + "\",\n    refPrice:\"" + offer.listPrice +
          "\"\n};\n</script>\n<h1 class=\"d-title\">" + offer.listTitle +
          "</h1>\n<div class=\"price\">&yen;" + offer.listPrice + "</div>\n</body>\n</html>\n";
  return html;
}

std::string OfferAnswer(const Offer& offer, std::string_view pictureHost, std::string_view scheme) {
  // The addresses in detailsUrl, imageList and skuPics use this scheme-qualified host.
  // DetailsAnswerText receives only the bare pictureHost.
  const std::string host = std::string(scheme) + "://" + std::string(pictureHost);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rsp><Responses><Response><Result><success>true</success><total>1</total>"
      "<result><toReturn>\n";
  auto line = [&](std::string_view name, std::string_view text) {
    xml += XmlElement(name, text) + "\n";
  };
  line("offerId", offer.offerId);
  line("isPrivate", "false");
  line("detailsUrl", host + "/offer/" + offer.offerId + ".html");
  line("type", "SALE");
  line("tradeType", "1");
  line("postCategryId", offer.postCategryId);
  line("offerStatus", "published");
  line("subject", offer.subject);
  line("details", DetailsAnswerText(offer, pictureHost));
  line("qualityLevel", "3");
  // Each image path gives one imageList element. The summary address appends "_summ.jpg" to the
  // whole path, so "/img/a.jpg" becomes "/img/a.jpg_summ.jpg".
  for (const std::string& path : offer.imagePaths) {
    xml += "<imageList>" + XmlElement("originalImageURI", host + path) +
           XmlElement("summImageURI", host + path + "_summ.jpg") + "</imageList>\n";
  }
  for (const Feature& feature : offer.features)
    xml += "<productFeatureList>" + XmlElement("fid", feature.fid) +
           XmlElement("value", feature.value) + "</productFeatureList>\n";
  line("isOfferSupportOnlineTrade", "true");
  line("tradingType", "1");
  line("isSupportMix", "true");
  line("unit", offer.unit);
  line("priceUnit", "元");
  line("amount", offer.amount);
  line("amountOnSale", offer.amountOnSale);
  line("saledCount", "0");
  // The retailPrice amount is written even when it is empty, unlike the SKU sale fields.
  xml += "<retailPrice>" + XmlElement("amount", offer.retailPrice) +
         XmlElement("currencyCode", "CNY") + "</retailPrice>\n";
  for (const PriceRange& range : offer.priceRanges)
    xml += "<priceRanges>" + XmlElement("range", range.range) + XmlElement("price", range.price) +
           "</priceRanges>\n";
  line("termOfferProcess", offer.termOfferProcess);
  line("freightTemplateId", offer.freightTemplateId);
  line("sendGoodsId", offer.sendGoodsId);
  line("productUnitWeight", offer.productUnitWeight);
  line("freightType", "T");
  // Both flags follow only from whether the offer has any SKU groups.
  line("isSkuOffer", offer.skus.empty() ? "false" : "true");
  line("isSkuTradeSupported", offer.skus.empty() ? "false" : "true");
  // A group with children takes its sale figures from each child. A group without children gets
  // its own figures, added after its fid and value.
  for (const SkuGroup& group : offer.skus) {
    xml += "<skuArray>" + XmlElement("fid", group.fid) + XmlElement("value", group.value);
    for (const SkuChild& child : group.children)
      xml += "<children>" + XmlElement("fid", child.fid) + XmlElement("value", child.value) +
             SaleElements(child.sale) + "</children>";
    if (group.children.empty()) xml += SaleElements(group.sale);
    xml += "</skuArray>\n";
  }
  // Fixed timestamps keep each answer the same from run to run.
  line("gmtCreate", "20240301120000000+0800");
  line("gmtModified", "20240528093000000+0800");
  // The skuPics element is written only when the offer has SKU pictures. Each picture's value
  // becomes the name of the element that holds its address.
  if (!offer.skuPictures.empty()) {
    xml += "<skuPics>";
    for (const SkuPicture& picture : offer.skuPictures)
      xml += "<3216>" + XmlElement(picture.value, host + picture.path) + "</3216>";
    xml += "</skuPics>\n";
  }
  xml += "</toReturn></result></Result></Response></Responses></rsp>\n";
  return xml;
}

// The search for an end tag starts at the middle; for a 100-byte answer it starts at byte 50. The
// cut falls right after that tag's ">". With no end tag the first half is kept; with a "</" but no
// ">", the text before the "</" is kept. An empty answer gives an empty result.
std::string TruncatedAnswer(std::string_view answer) {
  const std::size_t endTag = answer.find("</", answer.size() / 2);
  if (endTag == std::string_view::npos) return std::string(answer.substr(0, answer.size() / 2));
  const std::size_t close = answer.find('>', endTag);
  if (close == std::string_view::npos) return std::string(answer.substr(0, endTag));
  return std::string(answer.substr(0, close + 1));
}

// The code and message are inserted exactly as given, with no escaping.
std::string ErrorAnswer(std::string_view code, std::string_view message) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error_response>" + XmlElement("code", code) +
         XmlElement("msg", message) + "</error_response>\n";
}

// Each credential gives one key element, so the count stays the same when the bad credential
// replaces index 1. With fewer than two credentials, badKeyInList changes nothing.
std::string KeyListDocument(const Catalogue& catalogue, bool badKeyInList) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logo>\n";
  for (std::size_t i = 0; i < catalogue.credentials.size(); ++i) {
    const Credential& credential =
        badKeyInList && i == 1 ? catalogue.badCredential : catalogue.credentials[i];
    xml += "<key appkey=\"" + platform_api::ScrambleAppKey(credential.appKey) + "\" appsecret=\"" +
           platform_api::ScrambleAppSecret(credential.appSecret) + "\"/>\n";
  }
  return xml + "</logo>\n";
}

// This is fixed text with no catalogue input.
std::string HelpPage() {
  return PageHead("使用帮助") +
         "<h1>使用帮助</h1>\n"
         "<ol>\n"
         "<li>在左侧选择采集方式：单品、列表或店铺。</li>\n"
         "<li>在地址栏输入宝贝、分类或店铺地址，点击“添加到列表”。</li>\n"
         "<li>在“配置”页选择数据包格式和描述图片的下载方式。</li>\n"
         "<li>点击“生成数据包”，完成后把数据包导入卖家工具。</li>\n"
         "</ol>\n"
         "<p>本页由离线沙箱提供。</p>\n</body>\n</html>\n";
}

std::string SupportChatPage() {
  return PageHead("在线客服") +
         "<h1>在线客服</h1>\n"
         "<p>离线沙箱没有真实的客服人员。请在选项文件的 [ADDRESS] 中设置 support_chat。</p>\n"
         "</body>\n</html>\n";
}

// This page writes its own head instead of using PageHead, and its title names the status.
std::string NotFoundPage() {
  return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=gbk\"><title>404 Not Found</title></head>\n"
         "<body><h1>404</h1><p>您访问的页面不存在。</p></body></html>\n";
}

}  // namespace sandbox
