/*
 * Turns product records into package text and package files, driven by two column tables.
 * BuildPackageLine walks a table to make one data line per product. HeaderLine writes the same
 * table's English and Chinese names as two header rows. PackageFileBytes puts the header from
 * PackageHeaderBytes in front of the collected lines, after each "|*|" placeholder has become a
 * double quote. Business Assistant files are tab-separated and turned into UTF-16LE, while Taobao
 * Assistant files are comma-separated and stay GBK.
 */
#include "run/PackageFormat.h"

#include <array>

#include "base/CodePage.h"
#include "base/FileWrite.h"
#include "base/Text.h"

namespace run {
namespace {

// One column of a package line: its header names and where its value comes from.
struct Column {
  const char* name;
  const char* chineseName;            // UTF-8 here, GBK or UTF-16 in the file
  std::string ProductRecord::*field;  // nullptr: the fixed text below
  // Used only when field is null; an empty fixed text leaves the cell empty.
  const char* fixed;
  // A quoted cell is wrapped in the placeholder on both sides, which turns into a pair of double
  // quotes when the file is written.
  bool quoted;
};

using R = ProductRecord;

// Business Assistant columns in file order. A column's position in the header rows is its position
// in every data line; columns without a field, such as unitPrice, carry their fixed text.
constexpr std::array<Column, 25> kBusinessColumns{{
    {"offerId", "产品ID", &R::offerId, "", false},
    {"subject", "标题", &R::subject, "", true},
    {"postCategryId", "类目", &R::postCategryId, "", false},
    {"imageList", "产品图片", &R::imageList, "", true},
    {"sendGoodsAddressId", "发货地址", &R::sendGoodsId, "", false},
    {"freightTemplateId", "运费设置", &R::freightTemplateId, "", false},
    {"termOfferProcess", "有效期", &R::termOfferProcess, "", false},
    {"details", "产品详情", &R::details, "", true},
    {"details(sub)", "产品详情（sub）", nullptr, "", true},
    {"productFeatureList", "产品属性", &R::productFeatureList, "", true},
    {"customizedFeatureList", "自定义类目属性", nullptr, "0", false},
    {"skuArray", "SKU属性", &R::skuArray, "", true},
    {"skuPics", "SKU图片", &R::skuPics, "", true},
    {"productUnitWeight", "单位重量", &R::productUnitWeight, "", false},
    {"amount", "供货总量", &R::amount, "", false},
    {"amountOnSale", "可售数量", &R::amountOnSale, "", false},
    {"priceRanges", "价格区间", &R::priceRanges, "", false},
    {"unitPrice", "单价", nullptr, "0", false},
    {"isSupportOnlineTrade", "是否支持网上交易", nullptr, "1", false},
    {"isSupportMix", "是否支持混批", nullptr, "0", false},
    {"isSkuOffer", "是否SKU信息", nullptr, "1", false},
    {"isSkuTradeSupported", "是否规格报价", nullptr, "0", false},
    {"isProcessingOffer", "是否加工定制", nullptr, "0", false},
    {"isPicAuthOffer", "是否图片授权", nullptr, "0", false},
    {"isPriceAuthOffer", "是否价格授权", nullptr, "0", false},
}};

// Taobao Assistant columns in file order. Forty of them have no record field. The record fills
// title, price, num, description, picture, skuProps, num_id and item_weight.
constexpr std::array<Column, 48> kTaobaoColumns{{
    {"title", "宝贝名称", &R::subject, "", true},
    {"cid", "宝贝类目", nullptr, "", false},
    {"seller_cids", "店铺类目", nullptr, "", true},
    {"stuff_status", "新旧程度", nullptr, "1", false},
    {"location_state", "省", nullptr, "", true},
    {"location_city", "城市", nullptr, "", true},
    {"item_type", "出售方式", nullptr, "1", false},
    {"price", "宝贝价格", &R::retailPrice, "", false},
    {"auction_increment", "加价幅度", nullptr, "0", false},
    {"num", "宝贝数量", &R::amount, "", false},
    {"valid_thru", "有效期", nullptr, "", false},
    {"freight_payer", "运费承担", nullptr, "", false},
    {"post_fee", "平邮", nullptr, "", false},
    {"ems_fee", "EMS", nullptr, "", false},
    {"express_fee", "快递", nullptr, "", false},
    {"has_invoice", "发票", nullptr, "0", false},
    {"has_warranty", "保修", nullptr, "", false},
    {"approve_status", "放入仓库", nullptr, "1", false},
    {"has_showcase", "橱窗推荐", nullptr, "0", false},
    {"list_time", "开始时间", nullptr, "", true},
    {"description", "宝贝描述", &R::details, "", true},
    {"cateProps", "宝贝属性", nullptr, "", true},
    {"postage_id", "邮费模版ID", nullptr, "0", false},
    {"has_discount", "会员打折", nullptr, "0", false},
    {"modified", "修改时间", nullptr, "", true},
    {"upload_fail_msg", "上传状态", nullptr, "", false},
    {"picture_status", "图片状态", nullptr, "", false},
    {"auction_point", "返点比例", nullptr, "0", false},
    {"picture", "新图片", &R::imageList, "", true},
    {"video", "视频", nullptr, "", true},
    {"skuProps", "销售属性组合", &R::skuProps, "", true},
    {"inputPids", "用户输入ID串", nullptr, "", true},
    {"inputValues", "用户输入名-值对", nullptr, "", true},
    {"outer_id", "商家编码", nullptr, "", true},
    {"propAlias", "销售属性别名", nullptr, "", true},
    {"auto_fill", "代充类型", nullptr, "0", false},
    {"num_id", "数字ID", &R::offerId, "", false},
    {"local_cid", "本地ID", nullptr, "0", false},
    {"navigation_type", "宝贝分类", nullptr, "2", false},
    {"user_name", "账户名称", nullptr, "", false},
    {"syncStatus", "宝贝状态", nullptr, "1", false},
    {"is_lighting_consigment", "闪电发货", nullptr, "0", false},
    {"is_xinpin", "新品", nullptr, "0", false},
    {"foodparame", "食品专项", nullptr, "", false},
    {"features", "尺码库", nullptr, "", true},
    {"item_size", "物流体积", nullptr, "", false},
    {"item_weight", "物流重量", &R::productUnitWeight, "", false},
    {"wireless_desc", "无线详情", nullptr, "", true},
}};

// Appends one cell per column, in table order, with the separator between cells. Values go in as
// they stand. For the Business table, offerId "123" and subject "Cup" start the line as 123, tab,
// |*|Cup|*|, tab.
template <std::size_t N>
std::string BuildLine(const ProductRecord& record, const std::array<Column, N>& columns,
                      char separator) {
  std::string line;
  for (std::size_t i = 0; i < N; ++i) {
    const Column& column = columns[i];
    if (i > 0) line.push_back(separator);
    const std::string_view value =
        column.field != nullptr ? std::string_view(record.*column.field) : column.fixed;
    if (column.quoted) line.append(kQuotePlaceholder);
    line.append(value);
    if (column.quoted) line.append(kQuotePlaceholder);
  }
  // Data lines always end in CRLF, even in the Business file, whose header rows end in a bare line
  // feed.
  line.append("\r\n");
  return line;
}

// Header names joined by the separator; UTF-8.
template <std::size_t N>
std::string HeaderLine(const std::array<Column, N>& columns, char separator, bool chinese) {
  std::string line;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) line.push_back(separator);
    line.append(chinese ? columns[i].chineseName : columns[i].name);
  }
  return line;
}

}  // namespace

std::string BuildPackageLine(const ProductRecord& record, PackageFormat kind) {
  if (kind == PackageFormat::BusinessAssistant) return BuildLine(record, kBusinessColumns, '\t');
  // Any kind other than BusinessAssistant gets the Taobao columns and comma separator.
  return BuildLine(record, kTaobaoColumns, ',');
}

std::string PackageHeaderBytes(PackageFormat kind) {
  if (kind == PackageFormat::BusinessAssistant) {
    // Three lines ended by a bare line feed, in UTF-16LE after the byte-order mark.
    const std::string utf8 = "appname:alizhuli;version:6.2.9.11627;loginid:kmv\n" +
                             HeaderLine(kBusinessColumns, '\t', false) + "\n" +
                             HeaderLine(kBusinessColumns, '\t', true) + "\n";
    // FF FE is the UTF-16LE byte-order mark, which ReadKnownOfferIds looks for to tell this
    // package kind.
    return "\xFF\xFE" + base::Utf8ToUtf16Le(utf8);
  }
  // "version 1.00" plus 47 commas gives a first row of 48 fields, one per Taobao column.
  const std::string utf8 = "version 1.00" + std::string(47, ',') + "\r\n" +
                           HeaderLine(kTaobaoColumns, ',', false) + "\r\n" +
                           HeaderLine(kTaobaoColumns, ',', true) + "\r\n";
  return base::Utf8ToGbk(utf8);
}

std::string PackageFileBytes(std::string_view packageText, PackageFormat kind) {
  // Placeholders stand on character boundaries; a double-byte character whose second byte is "|"
  // must not be taken for the start of one.
  const std::string text = base::ReplaceAllGbk(packageText, kQuotePlaceholder, "\"");
  if (kind == PackageFormat::BusinessAssistant) {
    // The GBK lines are converted to UTF-16LE to match the header, and two zero bytes (one UTF-16
    // zero character) end the file.
    return PackageHeaderBytes(kind) + base::GbkToUtf16Le(text) + std::string(2, '\0');
  }
  // Taobao lines are already GBK and follow the header unchanged.
  return PackageHeaderBytes(kind) + text;
}

bool WritePackageFile(std::string_view packageText, PackageFormat kind, const std::string& path) {
  // Any nonzero result of the whole-file replace becomes false.
  return base::ReplaceFileWhole(path, PackageFileBytes(packageText, kind),
                                {.link = base::LastLink::kRefuse}) == 0;
}

}  // namespace run
