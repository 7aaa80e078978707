#include "run/ItemWorker.h"

#include "base/CodePage.h"
#include "base/Text.h"
#include "doc/RegexMatcher.h"
#include "platform_api/OfferRequest.h"
#include "run/Pictures.h"

namespace run {
namespace {

const std::string kOffer(platform_api::kOfferAnswerPath);
const std::string kErrorMessage(platform_api::kGatewayErrorPath);

std::string Num(int value) {
  return std::to_string(value);
}

struct Texts {
  std::string worker = base::Gbk("线程：");
  std::string startDownload = base::Gbk("  开始下载 第：");
  std::string itemTitle = base::Gbk(" 个宝贝:");
  std::string itemNo = base::Gbk("  第");
  std::string retrying = base::Gbk("个宝贝下载失败！正在重试！\r\n");
  std::string givenUp =
      base::Gbk("个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n");
  std::string startBasic = base::Gbk("  开始获取 第：");
  std::string basicTail = base::Gbk(" 个宝贝   基本信息！\r\n");
  std::string gotBasic = base::Gbk("  获取成功 第：");
  std::string descriptionTail = base::Gbk("  个宝贝   描述信息！\r\n");
  std::string gotDescription = base::Gbk("  成功获取 第：");
  std::string doneHead = base::Gbk(" 线程：");
  std::string doneItem = base::Gbk(" 第：");
  std::string doneTail = base::Gbk(" 个宝贝 下载完成！\r\n");
  std::string atLeast = base::Gbk("≥");
  std::string priceRuleSkipped = base::Gbk("个宝贝 价格规则未应用，价格无法识别：");
};

const Texts& T() {
  static const Texts texts;
  return texts;
}

// Quotes inside package fields are written twice.
constexpr std::string_view kQ = "\"\"";

// A price as read: through the transform when there is one.
std::string Price(const PriceTransform* transform, std::string text) {
  return transform != nullptr && *transform ? (*transform)(text) : text;
}

std::string ReadPriceRanges(doc::XmlTree& document, const PriceTransform* price) {
  static const std::string path = kOffer + "/priceRanges";
  std::string ranges;
  while (document.ChildCount(path) > 0) {
    ranges += PriceRangeStart(document.Text(path + "/range")) + ",," +
              Price(price, document.Text(path + "/price")) + ";";
    if (!document.Remove(path)) break;
  }
  return ranges;
}

// The attribute text, a JSON object of attribute ID to value with every quote doubled; the
// pseudo-attributes 4341, 1459 and 8021 carry the price ranges, the unit and the retail price.
std::string ReadFeatures(doc::XmlTree& document, std::string& priceRanges,
                         const PriceTransform* price) {
  static const std::string path = kOffer + "/productFeatureList";
  std::string a;
  while (document.ChildCount(path) > 0) {
    a += std::string(kQ) + document.Text(path + "/fid") + std::string(kQ) + ":" + std::string(kQ) +
         document.Text(path + "/value") + std::string(kQ) + ",";
    if (!document.Remove(path)) break;
  }
  priceRanges = ReadPriceRanges(document, price);
  a += std::string(kQ) + "4341" + std::string(kQ) + ":" + std::string(kQ) + priceRanges +
       std::string(kQ) + ",";
  a += std::string(kQ) + "1459" + std::string(kQ) + ":" + std::string(kQ) +
       document.Text(kOffer + "/unit") + std::string(kQ) + ",";
  a += std::string(kQ) + "8021" + std::string(kQ) + ":" + std::string(kQ) +
       Price(price, document.Text(kOffer + "/retailPrice/amount")) + std::string(kQ);
  return "{" + a + "}";
}

std::string PriceOrZero(std::string text) {
  return text.empty() ? "0.0000" : text;
}

// One SKU entry; `level` is the element that holds the SKU's own values (the skuArray element for
// one-level SKUs, its first "children" element for two-level ones).
std::string SkuEntry(const std::string& specAttributes, doc::XmlTree& document,
                     const std::string& level, const PriceTransform* price) {
  const std::string q(kQ);
  return "{" + q + "specAttributes" + q + ":{" + specAttributes + "}," + q + "specId" + q + ":" +
         q + document.Text(level + "/specId") + q + "," + q + "price" + q + ":" +
         PriceOrZero(Price(price, document.Text(level + "/price"))) + "," + q + "retailPrice" + q +
         ":" + PriceOrZero(Price(price, document.Text(level + "/retailPrice"))) + "," + q +
         "amountOnSale" + q + ":" + document.Text(level + "/canBookCount") + "," + q + "saleCount" +
         q + ":" + document.Text(level + "/saleCount") + "},";
}

std::string ReadSkus(doc::XmlTree& document, const PriceTransform* price) {
  static const std::string sku = kOffer + "/skuArray";
  static const std::string children = sku + "/children";
  const std::string q(kQ);
  std::string s;
  while (document.ChildCount(sku) > 0) {
    const std::string parent =
        q + document.Text(sku + "/fid") + q + ":" + q + document.Text(sku + "/value") + q;
    while (document.ChildCount(children) > 0) {
      const std::string attributes = parent + "," + q + document.Text(children + "/fid") + q + ":" +
                                     q + document.Text(children + "/value") + q;
      s += SkuEntry(attributes, document, children, price);
      if (!document.Remove(children)) break;
    }
    while (!document.Text(sku + "/saleCount").empty()) {
      s += SkuEntry(parent, document, sku, price);
      if (!document.Remove(sku + "/saleCount")) break;
    }
    if (!document.Remove(sku)) break;
  }
  return "[" + s + "]";
}

// SKU pictures are grouped under elements named after the attribute ID 3216, each holding one
// element named after the attribute value with the picture address as text.
std::string ReadSkuPictures(doc::XmlTree& document) {
  static const std::string pics = kOffer + "/skuPics";
  const std::string q(kQ);
  std::string p;
  while (document.ChildCount(pics + "/3216") > 0) {
    std::vector<std::string> names;
    document.GetChildNames(pics + "/@1", names);
    const std::string name = names.empty() ? std::string() : names.front();
    p += "{" + q + name + q + ":" + q + document.Text(pics + "/@1/@1") + q + "},";
    if (!document.Remove(pics + "/3216")) break;
  }
  return "{" + q + "3216" + q + ":[" + p + "]}";
}

}  // namespace

std::string CleanSubject(std::string_view title) {
  std::string s = base::ReplaceAllGbk(title, "&amp;", " ");
  s = base::ReplaceAllGbk(s, "amp;", "");
  s = base::ReplaceAllGbk(s, "&apos;", "'");
  for (std::string_view c : {"*", "|", "<", ">", "?"}) s = base::ReplaceAllGbk(s, c, " ");
  return s;
}

std::string PriceRangeStart(std::string_view range) {
  const std::size_t dash = range.find('-');
  if (dash != std::string_view::npos && dash > 0) return std::string(range.substr(0, dash));
  // The last "≥" standing on a character boundary.
  const std::string& sign = T().atLeast;
  std::size_t last = std::string_view::npos;
  for (std::size_t pos = 0; pos < range.size();) {
    if (range.substr(pos, sign.size()) == sign) last = pos;
    pos += (static_cast<unsigned char>(range[pos]) >= 0x81 && pos + 1 < range.size()) ? 2 : 1;
  }
  if (last == std::string_view::npos) return std::string();
  return std::string(range.substr(last + sign.size()));
}

void ReadBasicFields(doc::XmlTree& document, PackageFormat kind, ProductRecord& record) {
  ReadBasicFields(document, kind, record, PriceTransform());
}

void ReadBasicFields(doc::XmlTree& document, PackageFormat kind, ProductRecord& record,
                     const PriceTransform& priceTransform) {
  const PriceTransform* price = &priceTransform;
  record.subject = CleanSubject(document.Text(kOffer + "/subject"));
  record.amount = document.Text(kOffer + "/amount");
  record.productUnitWeight = document.Text(kOffer + "/productUnitWeight");
  if (kind == PackageFormat::BusinessAssistant) {
    record.productFeatureList = ReadFeatures(document, record.priceRanges, price);
    record.skuArray = ReadSkus(document, price);
    record.skuPics = ReadSkuPictures(document);
    record.amountOnSale = document.Text(kOffer + "/amountOnSale");
    record.postCategryId = document.Text(kOffer + "/postCategryId");
    record.sendGoodsId = document.Text(kOffer + "/sendGoodsId");
    record.freightTemplateId = document.Text(kOffer + "/freightTemplateId");
    record.termOfferProcess = document.Text(kOffer + "/termOfferProcess");
  } else {
    record.skuProps = ";";
    record.retailPrice = Price(price, document.Text(kOffer + "/retailPrice/amount"));
  }
}

void RunWorker(int workerNumber, const WorkerEnvironment& env) {
  const Texts& t = T();
  RunState& state = *env.state;
  // The worker's own copy, which collects the picture files of the product it works on.
  RunContext context = env.context;
  std::vector<std::string> picturesWritten;
  context.picturesWritten = &picturesWritten;
  const PackageRules* rules = env.rules.get();
  // Prices that the price rule could not read, for the product's one log line.
  std::vector<std::string> unreadablePrices;
  PriceTransform price;
  if (rules != nullptr && rules->price.enabled) {
    price = [rules, &unreadablePrices](const std::string& text) {
      std::optional<std::string> changed = ApplyPriceRule(rules->price, text);
      if (changed) return std::move(*changed);
      unreadablePrices.push_back(text);
      return text;
    };
  }
  const int poolSize = static_cast<int>(env.pool->size());
  const std::string worker = t.worker + Num(workerNumber);
  const std::string total = Num(state.Total());

  doc::XmlTree document;
  doc::RegexMatcher pictureMatcher;
  doc::RegexMatcher cjkMatcher;
  int credentialCursor = 0;  // position in the pool of the credential last used, from 1
  int itemNumber = 0;

  auto moveCursor = [&] {
    if (credentialCursor == poolSize) credentialCursor = 0;
    ++credentialCursor;
  };
  // A check point, then the request with the credential under the cursor. False on stop.
  auto fetch = [&](const std::string& offerId) {
    if (!context.checkPoint()) return false;
    const platform_api::ApiCredential& credential = (*env.pool)[credentialCursor - 1];
    const std::string address = platform_api::BuildOfferRequest(
        env.openApiHost, offerId, credential.appKey, credential.appSecret);
    const std::string body = env.fetchOffer(address);
    // A stop cancels the request in flight: its empty answer is not a product's answer.
    if (state.StopRequested()) return false;
    document.Clear();
    document.Load(body, true, true);
    return true;
  };

  for (;;) {
    if (!context.checkPoint()) break;
    const std::optional<int> next = state.TakeNextItem();
    if (!next) break;
    itemNumber = *next;
    int retryCount = 0;
    const RunRow& row = state.Row(itemNumber);
    picturesWritten.clear();
    unreadablePrices.clear();
    const std::string itemOfTotal = Num(itemNumber) + "/" + total;

    moveCursor();
    context.log(worker + t.startDownload + itemOfTotal + t.itemTitle + row.title + "\r\n");
    if (!fetch(row.id)) break;

    bool stopped = false;
    while (!document.Text(kErrorMessage).empty()) {
      moveCursor();
      ++retryCount;
      if (!fetch(row.id)) {
        stopped = true;
        break;
      }
      context.log(worker + t.itemNo + Num(itemNumber) + t.retrying);
      if (retryCount == poolSize) {
        credentialCursor = 0;
        if (!document.Text(kErrorMessage).empty()) {
          context.log(worker + t.itemNo + Num(itemNumber) + t.givenUp);
        }
        break;
      }
    }
    if (stopped) break;

    context.log(worker + t.startBasic + itemOfTotal + t.basicTail);
    const PackageFormat kind = context.settings->Format();
    ProductRecord record;
    record.offerId = row.id;
    ReadBasicFields(document, kind, record, price);
    if (!unreadablePrices.empty()) {
      std::string values;
      for (const std::string& value : unreadablePrices) values += " " + value;
      context.log(worker + t.itemNo + Num(itemNumber) + t.priceRuleSkipped + values + "\r\n");
    }
    context.log(worker + t.gotBasic + itemOfTotal + t.basicTail);

    context.log(worker + t.startBasic + itemOfTotal + t.descriptionTail);
    record.details = CleanDescription(document.Text(kOffer + "/details"));
    context.log(worker + t.gotDescription + itemOfTotal + t.descriptionTail);

    if (context.settings->DownloadDescriptionPictures() &&
        !LocalizeDescriptionPictures(record, pictureMatcher, cjkMatcher, workerNumber, itemNumber,
                                     context)) {
      break;
    }
    if (!SaveMainPictures(record, document, itemNumber, kind, context)) break;

    // A product without a title adds no line and so counts as a failure. The title rule changes
    // the package's title only: the picture folders and names keep the answer's title.
    std::optional<std::string> line;
    if (!record.subject.empty()) {
      if (rules != nullptr) record.subject = ApplyTitleRule(rules->title, record.subject);
      line = BuildPackageLine(record, kind);
      state.AddPackageLine(*line);
    }
    if (env.productFinished) {
      JournalRecord finished{itemNumber, row.id, std::move(line), {}};
      const std::string& directory = context.target.directory;
      for (const std::string& path : picturesWritten) {
        finished.files.push_back(path.starts_with(directory) ? path.substr(directory.size())
                                                             : path);
      }
      env.productFinished(finished);
    }
    state.ItemDone();
    context.log(t.doneHead + Num(workerNumber) + t.doneItem + itemOfTotal + t.doneTail);
  }
  env.finished(workerNumber, itemNumber);
}

}  // namespace run
