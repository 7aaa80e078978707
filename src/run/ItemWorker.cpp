#include "run/ItemWorker.h"

#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
  std::string unfetched = base::Gbk("个宝贝获取失败：");
  std::string tries = base::Gbk("（已试 ");
  std::string triesTail = base::Gbk(" 次），继续下载时重新获取\r\n");
  std::string status = base::Gbk("HTTP 状态 ");
  std::string outOfMemory = base::Gbk("个宝贝处理失败：内存不足，继续下载时重新获取\r\n");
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

namespace {

// One worker of a run, across the products it takes in turn.
class Worker {
 public:
  Worker(int number, const WorkerEnvironment& env);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Takes the next product until there is none or the run stops.
  void Run();

 private:
  enum class Fetched { kAnswer, kUnfetched, kStopped };
  // One product from its first request to its line; false on a stop.
  bool Product(const RunRow& row);
  Fetched FetchWithRetries(const std::string& offerId);
  Fetched Fetch(const std::string& offerId);
  // The product's answer never came: logged with the reason and left for a later run.
  void Unfetched(const net::FetchResult& answer);
  bool Refused() const { return !document_.Text(kErrorMessage).empty(); }
  ProductRecord ReadAnswer(const std::string& offerId);
  bool SavePictures(ProductRecord& record);
  void Finish(ProductRecord record, const std::string& offerId);
  void Log(const std::string& message) const { context_.log(message); }
  // "线程：n  第m" of the product in hand.
  std::string ItemNo() const { return worker_ + T().itemNo + Num(item_); }

  const int number_;
  const WorkerEnvironment& env_;
  RunState& state_;
  RunContext context_;  // the worker's own copy, which collects the product's picture files
  std::vector<std::string> picturesWritten_;
  std::vector<std::string> unreadablePrices_;  // by the price rule, for the product's log line
  PriceTransform price_;
  const int poolSize_;
  const std::string worker_;  // "线程：n"
  const std::string total_;
  doc::XmlTree document_;  // the answer of the product in hand
  doc::RegexMatcher pictureMatcher_;
  doc::RegexMatcher cjkMatcher_;
  int credentialCursor_ = 0;  // position in the pool of the credential last used, from 1
  int item_ = 0;              // the product in hand; after the loop the last one (0: none)
  std::string itemOfTotal_;   // "item/total"
  PackageFormat kind_ = PackageFormat::TaobaoAssistant;  // read once per product
};

Worker::Worker(int number, const WorkerEnvironment& env)
    : number_(number),
      env_(env),
      state_(*env.state),
      context_(env.context),
      poolSize_(static_cast<int>(env.pool->size())),
      worker_(T().worker + Num(number)),
      total_(Num(env.state->Total())) {
  context_.picturesWritten = &picturesWritten_;
  const PackageRules* rules = env.rules.get();
  if (rules != nullptr && rules->price.enabled) {
    price_ = [this, rules](const std::string& text) {
      std::optional<std::string> changed = ApplyPriceRule(rules->price, text);
      if (changed) return std::move(*changed);
      unreadablePrices_.push_back(text);
      return text;
    };
  }
}

void Worker::Run() {
  while (context_.checkPoint()) {
    const std::optional<int> next = state_.TakeNextItem();
    if (!next) break;
    item_ = *next;
    itemOfTotal_ = Num(item_) + "/" + total_;
    const RunRow& row = state_.Row(item_);
    picturesWritten_.clear();
    Log(worker_ + T().startDownload + itemOfTotal_ + T().itemTitle + row.title + "\r\n");
    bool goOn = true;
    try {
      goOn = Product(row);
    } catch (const std::bad_alloc&) {
      // Too little memory for this product is its failure, not the run's end: it is fetched again
      // when the run is continued.
      document_.Clear();
      Log(ItemNo() + T().outOfMemory);
      state_.ItemUnfetched();
    }
    if (!goOn) break;
  }
  env_.finished(number_, item_);
}

bool Worker::Product(const RunRow& row) {
  switch (FetchWithRetries(row.id)) {
    case Fetched::kStopped:
      return false;
    case Fetched::kUnfetched:
      return true;
    case Fetched::kAnswer:
      break;
  }
  ProductRecord record = ReadAnswer(row.id);
  if (!SavePictures(record)) return false;
  Finish(std::move(record), row.id);
  return true;
}

// The product's answer into the document, with the next credential. While the gateway refuses it,
// again with the next one, once per credential; after that the cursor starts over.
Worker::Fetched Worker::FetchWithRetries(const std::string& offerId) {
  if (Fetched first = Fetch(offerId); first != Fetched::kAnswer) return first;
  for (int retries = 1; Refused(); ++retries) {
    if (Fetched again = Fetch(offerId); again != Fetched::kAnswer) return again;
    Log(ItemNo() + T().retrying);
    if (retries == poolSize_) {
      credentialCursor_ = 0;
      if (Refused()) Log(ItemNo() + T().givenUp);
      break;
    }
  }
  return Fetched::kAnswer;
}

// A check point, then the request with the next credential (the client tries it again after a
// failure on the way, as its policy says).
Worker::Fetched Worker::Fetch(const std::string& offerId) {
  credentialCursor_ = credentialCursor_ % poolSize_ + 1;
  if (!context_.checkPoint()) return Fetched::kStopped;
  const platform_api::ApiCredential& credential = (*env_.pool)[credentialCursor_ - 1];
  const net::FetchResult answer =
      env_.fetchOffer(platform_api::BuildOfferRequest(env_.openApiHost, offerId, credential.appKey,
                                                      credential.appSecret),
                      context_.stop);
  // A stop cancels the request in flight: what came of it is not a product's answer.
  if (Cancelled(answer)) return Fetched::kStopped;
  document_.Clear();
  // No answer at all, or a server error: the product is not read from it. A refusal of the
  // gateway comes as an answer and is read as one.
  if (!answer.Ok() || answer.status >= 500) {
    Unfetched(answer);
    return Fetched::kUnfetched;
  }
  document_.Load(answer.body, true, true);
  return Fetched::kAnswer;
}

void Worker::Unfetched(const net::FetchResult& answer) {
  const Texts& t = T();
  const std::string reason = answer.Ok() ? t.status + Num(static_cast<int>(answer.status))
                                         : net::FetchErrorText(answer.error);
  Log(ItemNo() + t.unfetched + reason + t.tries + Num(answer.tries) + t.triesTail);
  state_.ItemUnfetched();
}

// The basic fields and the description of the answer.
ProductRecord Worker::ReadAnswer(const std::string& offerId) {
  const Texts& t = T();
  Log(worker_ + t.startBasic + itemOfTotal_ + t.basicTail);
  kind_ = context_.settings->Format();
  ProductRecord record;
  record.offerId = offerId;
  unreadablePrices_.clear();
  ReadBasicFields(document_, kind_, record, price_);
  if (!unreadablePrices_.empty()) {
    std::string values;
    for (const std::string& value : unreadablePrices_) values += " " + value;
    Log(ItemNo() + t.priceRuleSkipped + values + "\r\n");
  }
  Log(worker_ + t.gotBasic + itemOfTotal_ + t.basicTail);

  Log(worker_ + t.startBasic + itemOfTotal_ + t.descriptionTail);
  record.details = CleanDescription(document_.Text(kOffer + "/details"));
  Log(worker_ + t.gotDescription + itemOfTotal_ + t.descriptionTail);
  return record;
}

// The description pictures, when the settings ask for them, and the main pictures. False on a
// stop.
bool Worker::SavePictures(ProductRecord& record) {
  if (context_.settings->DownloadDescriptionPictures() &&
      !LocalizeDescriptionPictures(record, pictureMatcher_, cjkMatcher_, number_, item_,
                                   context_)) {
    return false;
  }
  return SaveMainPictures(record, document_, item_, kind_, context_);
}

// The product's package line, its journal record and its count.
void Worker::Finish(ProductRecord record, const std::string& offerId) {
  // A product without a title adds no line and so counts as a failure. The title rule changes
  // the package's title only: the picture folders and names keep the answer's title.
  std::optional<std::string> line;
  if (!record.subject.empty()) {
    if (env_.rules) record.subject = ApplyTitleRule(env_.rules->title, record.subject);
    line = BuildPackageLine(record, kind_);
    state_.AddPackageLine(*line);
  }
  if (env_.productFinished) {
    JournalRecord finished{item_, offerId, std::move(line), {}};
    const std::string& directory = context_.target.directory;
    for (const std::string& path : picturesWritten_) {
      finished.files.push_back(path.starts_with(directory) ? path.substr(directory.size()) : path);
    }
    env_.productFinished(finished);
  }
  state_.ItemDone();
  Log(T().doneHead + Num(number_) + T().doneItem + itemOfTotal_ + T().doneTail);
}

}  // namespace

void RunWorker(int workerNumber, const WorkerEnvironment& environment) {
  Worker(workerNumber, environment).Run();
}

}  // namespace run
