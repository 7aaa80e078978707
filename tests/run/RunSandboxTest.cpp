// Whole runs against the offline sandbox through the core API: the gateway, the key list and the
// pictures are the sandbox's, the network clients are the real ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "RecordingObserver.h"
#include "base/CodePage.h"
#include "base/Text.h"
#include "net/RequestPolicy.h"
#include "platform_api/CredentialPool.h"
#include "run/ItemWorker.h"
#include "run/PackageFormat.h"
#include "run/Pictures.h"
#include "run/RunController.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pictures.h"
#include "support/SandboxProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace run {
namespace {

using base::Gbk;

// Looks the offer up in the sandbox's built-in catalogue; an unknown ID is recorded as a test
// failure that names the ID.
const sandbox::Offer& OfferOf(std::string_view id) {
  const sandbox::Offer* offer = sandbox::TheCatalogue().FindOffer(id);
  EXPECT_NE(offer, nullptr) << id;
  return *offer;
}

// A fixed small catalogue: the first three products of shop1 and every special product.
std::vector<std::string> SmallCatalogue() {
  // The list is fixed: the first three entries of shop1's listing, then every special offer in the
  // catalogue's order. The listing holds indices into catalogue.offers, which is why they are
  // turned into offer IDs here.
  const sandbox::Catalogue& catalogue = sandbox::TheCatalogue();
  std::vector<std::string> ids;
  const sandbox::Shop* shop = catalogue.FindShop("shop1.localhost");
  for (std::size_t i = 0; i < 3; ++i)
    ids.push_back(catalogue.offers[shop->listing.offers[i]].offerId);
  for (const std::string& id : catalogue.specialOfferIds) ids.push_back(id);
  return ids;
}

// The package title of an offer (GBK): generated titles carry none of the characters the worker
// cleans; the special ones are written out.
std::string ExpectedSubject(const sandbox::Offer& offer) {
  // The special offers, with their titles as they should look once the worker has cleaned them.
  // The star title ends up as four spaces, and the empty title stays empty. An empty expected
  // subject means the product fails and gets no package line.
  static const std::map<std::string_view, std::string> special = {
      {sandbox::kOfferCleanedTitle, "韩版\"百搭\"T恤 短裤 两件套 包邮 "},
      {sandbox::kOfferApostropheTitle, "女士's 真皮钱包   卡包"},
      {sandbox::kOfferStarTitle, "    "},
      {sandbox::kOfferEmptyTitle, ""},
  };
  if (auto it = special.find(offer.offerId); it != special.end()) return Gbk(it->second);
  // A generated title must hold none of the characters the worker cleans. If it held one, the raw
  // subject would not be the expected title and the comparison would go wrong.
  EXPECT_EQ(offer.subject.find_first_of("&*|<>?"), std::string::npos) << offer.subject;
  return Gbk(offer.subject);
}

// Every main-picture name in a package line replaced by "N", so that lines can be compared; the
// names found are returned in order.
std::string WithoutPictureNames(const std::string& line, std::vector<std::string>* names) {
  // The pattern matches 32 lowercase hex characters followed by ":1:<index>:|;". Group 1 is the
  // picture name, and group 2 is the suffix that is kept.
  static const std::regex name("([0-9a-f]{32})(:1:[0-9]+:\\|;)");
  std::string out;
  auto begin = std::sregex_iterator(line.begin(), line.end(), name);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    // Copies the text since the previous match, then "N" and the suffix. For example, "<32
    // hex>:1:0:|;" becomes "N:1:0:|;", and the 32 characters go to names when a list is given.
    out += line.substr(last, it->position() - last) + "N" + it->str(2);
    if (names) names->push_back(it->str(1));
    last = it->position() + it->length();
  }
  // Whatever follows the last match, or the whole line when nothing matched, is appended
  // unchanged.
  return out + line.substr(last);
}

// Builds one placeholder entry per main picture, in the form WithoutPictureNames leaves in a real
// line. Two image paths give "N:1:0:|;N:1:1:|;", and no image paths give an empty string.
std::string ExpectedPictureList(const sandbox::Offer& offer) {
  std::string list;
  for (std::size_t i = 0; i < offer.imagePaths.size(); ++i) {
    list += "N:1:" + std::to_string(i) + ":|;";
  }
  return list;
}

// Two quote characters: a quote as it appears inside the package's quoted fields. The JSON-like
// texts below are built exactly as they stand in the file.
const std::string q = "\"\"";

std::string SkuEntry(const std::string& attributes, const sandbox::SkuSale& sale) {
  // An empty price is written as "0.0000". Counts are used as they are.
  auto orZero = [](const std::string& s) { return s.empty() ? std::string("0.0000") : s; };
  // Every entry ends in a comma, including the last one before the closing "]", so the expected
  // skuArray keeps that trailing comma.
  return "{" + q + "specAttributes" + q + ":{" + attributes + "}," + q + "specId" + q + ":" + q +
         sale.specId + q + "," + q + "price" + q + ":" + orZero(sale.price) + "," + q +
         "retailPrice" + q + ":" + orZero(sale.retailPrice) + "," + q + "amountOnSale" + q + ":" +
         sale.canBookCount + "," + q + "saleCount" + q + ":" + sale.saleCount + "},";
}

// The expected record of an offer as the catalogue describes it (texts in GBK).
ProductRecord ExpectedRecord(const sandbox::Offer& offer, PackageFormat kind,
                             const std::string& host) {
  // The Taobao Assistant record needs only the common fields, the retail price and skuProps ";".
  // Every field after the early return exists for the Business Assistant format alone.
  ProductRecord r;
  r.offerId = offer.offerId;
  r.subject = ExpectedSubject(offer);
  r.amount = offer.amount;
  r.productUnitWeight = offer.productUnitWeight;
  r.details = CleanDescription(Gbk(sandbox::DetailsAnswerText(offer, host)));
  r.imageList = ExpectedPictureList(offer);
  if (kind == PackageFormat::TaobaoAssistant) {
    r.retailPrice = offer.retailPrice;
    r.skuProps = ";";
    return r;
  }
  // The feature list is the offer's own features, then fixed entries keyed 4341, 1459 and 8021.
  // These hold the price ranges, the unit and the retail price; only the last entry has no
  // trailing comma.
  std::string features;
  for (const auto& f : offer.features) features += q + f.fid + q + ":" + q + f.value + q + ",";
  // Each range is written as its start (from PriceRangeStart on the GBK text), two commas, the
  // price and a semicolon. These are also stored in r.priceRanges.
  for (const auto& range : offer.priceRanges) {
    r.priceRanges += PriceRangeStart(Gbk(range.range)) + ",," + range.price + ";";
  }
  features += q + "4341" + q + ":" + q + r.priceRanges + q + ",";
  features += q + "1459" + q + ":" + q + offer.unit + q + ",";
  features += q + "8021" + q + ":" + q + offer.retailPrice + q;
  r.productFeatureList = "{" + Gbk(features) + "}";
  std::string skus;
  // Each child of a group gives one SKU entry holding both the parent's and the child's
  // attributes. A group without children gives an entry only when its own sale has a sale count.
  for (const auto& group : offer.skus) {
    const std::string parent = q + group.fid + q + ":" + q + group.value + q;
    for (const auto& child : group.children) {
      skus += SkuEntry(parent + "," + q + child.fid + q + ":" + q + child.value + q, child.sale);
    }
    if (group.children.empty() && !group.sale.saleCount.empty())
      skus += SkuEntry(parent, group.sale);
  }
  r.skuArray = Gbk("[" + skus + "]");
  std::string pictures;
  for (const auto& p : offer.skuPictures) {
    pictures += "{" + q + p.value + q + ":" + q + "http://" + host + p.path + q + "},";
  }
  r.skuPics = Gbk("{" + q + "3216" + q + ":[" + pictures + "]}");
  r.amountOnSale = offer.amountOnSale;
  r.postCategryId = offer.postCategryId;
  r.sendGoodsId = offer.sendGoodsId;
  r.freightTemplateId = offer.freightTemplateId;
  r.termOfferProcess = offer.termOfferProcess;
  return r;
}

// A package line as it stands in the file: placeholders become quotes, no line end.
std::string FileLine(const ProductRecord& record, PackageFormat kind) {
  // BuildPackageLine's output ends in the two-byte line end. That line end is cut off, and the
  // quote placeholders are turned back into quotes so the line can be compared with lines split
  // from the file.
  std::string line = BuildPackageLine(record, kind);
  line = base::ReplaceAll(line, kQuotePlaceholder, "\"");
  return line.substr(0, line.size() - 2);
}

// Splits on CRLF. A trailing CRLF yields no empty last line, and a last piece without CRLF is
// still kept. For example, "a\r\nb" gives {"a", "b"} and "a\r\n" gives {"a"}.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class RunSandboxTest : public ::testing::Test {
 protected:
  // Failures on the way are tried again without the long waits of a real network.
  RunSandboxTest() {
    // Sets the retry waits to 1 ms and 5 ms.
    client_.SetRetryDelays(std::chrono::milliseconds(1), std::chrono::milliseconds(5));
  }

  // Replacing sandbox_ destroys the previous sandbox process. Tests may call this again with new
  // arguments, as the per-case loop below does.
  void StartSandbox(std::vector<std::string> args = {}) {
    sandbox_ = std::make_unique<testsupport::SandboxProcess>(std::move(args));
    host_ = "127.0.0.1:" + std::to_string(sandbox_->Port());
    // The credential pool comes from the sandbox itself, and three keys are expected. The
    // key-rotation tests below rely on that count.
    pool_ = platform_api::LoadCredentialPool(client_, sandbox_->BaseUrl());
    ASSERT_EQ(pool_.size(), 3u);
  }

  // Runs the offers to the end with the given settings and returns the package bytes.
  std::string Run(const std::vector<std::string>& ids, const RunSettings& settings) {
    // Each list entry holds the GBK list title, a price of "1.00", a detail address and the offer
    // ID.
    items::ItemList list;
    for (const std::string& id : ids) {
      list.Append({Gbk(OfferOf(id).listTitle), "1.00", "http://detail.localhost/offer/" + id, id});
    }
    // Cleared first, so that Messages and Completions describe this run alone.
    observer_.Clear();
    // A new controller per run, with the inline executor. WaitUntilIdle returns only once the run
    // has ended, so the package is complete when it is read.
    RunController controller(client_, pool_, settings, host_, &observer_, base::InlineExecutor());
    EXPECT_TRUE(controller.StartRun(list, PackagePath()).Started());
    controller.WaitUntilIdle();
    return testsupport::ReadBytes(PackagePath());
  }

  // The picture folder is the package path without ".csv": "pkg" next to "pkg.csv".
  std::string PackagePath() const { return dir_.File("pkg.csv"); }
  std::string PictureFolder() const { return dir_.File("pkg"); }

  // The package lines without their picture names; checks each main-picture file on the way.
  std::vector<std::string> CheckedLines(const std::string& body, PackageFormat kind,
                                        const std::map<std::string, const sandbox::Offer*>& byId) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(body)) {
      std::vector<std::string> names;
      // The line is stored without its picture names, and the names are collected in order so each
      // one can be matched with the offer's image paths.
      lines.push_back(WithoutPictureNames(line, &names));
      // The offer ID is the first column of the Business Assistant line and column 37 of the
      // Taobao Assistant line; find it by looking for a known ID.
      const sandbox::Offer* offer = nullptr;
      // The ID is searched with a tab after it (Business Assistant) or with commas around it
      // (Taobao Assistant), so that one ID cannot match inside a longer one. If several match, the
      // last in the map's order is kept.
      for (const auto& [id, o] : byId) {
        if (line.find(kind == PackageFormat::BusinessAssistant ? id + "\t" : "," + id + ",") !=
            std::string::npos) {
          offer = o;
        }
      }
      if (offer == nullptr) {
        ADD_FAILURE() << "no offer ID in line " << base::GbkToUtf8(line);
        continue;
      }
      // The name count must equal the offer's picture count. The loop below stops at the smaller
      // count, so a mismatch still checks the files both have.
      EXPECT_EQ(names.size(), offer->imagePaths.size());
      for (std::size_t i = 0; i < std::min(names.size(), offer->imagePaths.size()); ++i) {
        // Each saved main picture must be the very bytes the sandbox serves for that image path,
        // under the name from the line and the kind's extension.
        const std::string file =
            PictureFolder() + "/" + names[i] + std::string(MainPictureExtension(kind));
        EXPECT_EQ(testsupport::ReadBytes(file), sandbox::PictureForPath(offer->imagePaths[i]).bytes)
            << file;
      }
    }
    return lines;
  }

  testsupport::TempDir dir_;
  // Set by StartSandbox or by a test that builds an https sandbox. pool_ and host_ must be
  // reloaded from the same sandbox.
  std::unique_ptr<testsupport::SandboxProcess> sandbox_;
  net::Client client_;
  std::string host_;
  platform_api::CredentialPool pool_;
  runtest::RecordingObserver observer_;
};

// Product requests that are never answered, with a 90 s time-out: Stop, and the destruction of the
// controller, cancel them, so the run is idle within moments and writes nothing. The 10 s limits
// are a margin for a loaded machine, far below the time-out.
TEST_F(RunSandboxTest, StopAndDestructionDoNotWaitForStalledRequests) {
  // Every gateway request stalls and is never answered.
  StartSandbox({"--stall", "/openapi/"});
  // With a 90 s time-out, a run that waited for its requests could not become idle within the 10 s
  // checked below.
  client_.SetTimeoutSeconds(90);
  const FixedRunSettings settings(PackageFormat::TaobaoAssistant);
  items::ItemList list;
  for (const std::string& id : SmallCatalogue()) list.Append({"t", "1.00", "", id});
  // Waits until every worker has a request stuck in the client. Stopping then has real requests to
  // cancel.
  auto waitForStalls = [&] {
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return client_.InFlight() >= static_cast<std::size_t>(kWorkerCount); }));
  };

  {
    RunController controller(client_, pool_, settings, host_, &observer_, base::InlineExecutor());
    ASSERT_TRUE(controller.StartRun(list, PackagePath()).Started());
    waitForStalls();
    // Stop is asked only while all workers are blocked, so idle within 10 s shows the stalled
    // requests were cancelled rather than waited out.
    controller.StopRun();
    EXPECT_TRUE(controller.WaitUntilIdleFor(std::chrono::seconds(10)));
    EXPECT_EQ(controller.State(), ButtonState::Idle);
  }
  // A stopped run writes no package and reports no completion.
  EXPECT_FALSE(std::filesystem::exists(PackagePath()));
  EXPECT_TRUE(observer_.Completions().empty());

  // The second controller is never stopped: leaving the scope destroys it while its requests
  // stall. The clock runs from the last stall to after the destruction.
  auto start = std::chrono::steady_clock::now();
  {
    RunController controller(client_, pool_, settings, host_, &observer_, base::InlineExecutor());
    ASSERT_TRUE(controller.StartRun(list, PackagePath()).Started());
    waitForStalls();
    start = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(std::filesystem::exists(PackagePath()));
  // Destruction leaves no request behind in the shared client.
  EXPECT_EQ(client_.InFlight(), 0u);
}

TEST_F(RunSandboxTest, TaobaoAssistantPackageOfASmallCatalogue) {
  StartSandbox();
  const std::vector<std::string> ids = SmallCatalogue();
  const std::string bytes = Run(ids, FixedRunSettings(PackageFormat::TaobaoAssistant));

  // The package must begin with the format's fixed header bytes.
  const std::string header = PackageHeaderBytes(PackageFormat::TaobaoAssistant);
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(bytes.substr(0, header.size()), header);

  std::map<std::string, const sandbox::Offer*> byId;
  std::vector<std::string> expected;
  for (const std::string& id : ids) {
    byId[id] = &OfferOf(id);
    const ProductRecord record = ExpectedRecord(OfferOf(id), PackageFormat::TaobaoAssistant, host_);
    // A product with an empty expected subject fails and has no line. With the small catalogue,
    // that leaves one line fewer than the IDs.
    if (!record.subject.empty())
      expected.push_back(FileLine(record, PackageFormat::TaobaoAssistant));
  }
  std::vector<std::string> actual =
      CheckedLines(bytes.substr(header.size()), PackageFormat::TaobaoAssistant, byId);
  // Both sides are sorted, so the order in which products finished does not matter.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Compared as UTF-8 so that a failing comparison prints readable text.
    EXPECT_EQ(base::GbkToUtf8(actual[i]), base::GbkToUtf8(expected[i]));
  }
  EXPECT_TRUE(bytes.ends_with("\r\n"));

  const auto completions = observer_.Completions();
  ASSERT_EQ(completions.size(), 1u);
  // All products count in the total, and only the untitled one fails.
  EXPECT_EQ(completions[0].totals.total, static_cast<int>(ids.size()));
  EXPECT_EQ(completions[0].totals.successCount, static_cast<int>(ids.size()) - 1);
  EXPECT_EQ(completions[0].totals.failureCount, 1);  // the product without a title
}

TEST_F(RunSandboxTest, BusinessAssistantPackageOfASmallCatalogue) {
  StartSandbox();
  const std::vector<std::string> ids = SmallCatalogue();
  const std::string bytes = Run(ids, FixedRunSettings(PackageFormat::BusinessAssistant));

  const std::string header = PackageHeaderBytes(PackageFormat::BusinessAssistant);
  // The package must hold at least the header plus two more bytes.
  ASSERT_GE(bytes.size(), header.size() + 2);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // The file ends with a UTF-16LE CR LF followed by two zero bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\r\0\n\0\0\0", 6));
  // The body lies between the header and the last two bytes. It is turned from UTF-16LE into GBK
  // so it can be compared like a Taobao Assistant body.
  const std::string body = base::Utf16LeToGbk(
      std::string_view(bytes).substr(header.size(), bytes.size() - header.size() - 2));

  std::map<std::string, const sandbox::Offer*> byId;
  std::vector<std::string> expected;
  for (const std::string& id : ids) {
    byId[id] = &OfferOf(id);
    const ProductRecord record =
        ExpectedRecord(OfferOf(id), PackageFormat::BusinessAssistant, host_);
    if (!record.subject.empty()) {
      expected.push_back(FileLine(record, PackageFormat::BusinessAssistant));
    }
  }
  std::vector<std::string> actual = CheckedLines(body, PackageFormat::BusinessAssistant, byId);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(base::GbkToUtf8(actual[i]), base::GbkToUtf8(expected[i]));
  }
}

TEST_F(RunSandboxTest, CredentialsInTurnWithRetryAndGivingUp) {
  // The gateway fails this offer on every request.
  StartSandbox({"--fail-offer", std::string(sandbox::kOfferBare)});
  Run({std::string(sandbox::kOfferBare)}, FixedRunSettings(PackageFormat::TaobaoAssistant));

  std::vector<std::string> keys;
  for (const auto& request : sandbox_->Requests()) {
    if (request.target.find("offer.get/") == std::string::npos) continue;
    // The key is the 7 characters after "offer.get/", which is 10 characters long.
    keys.push_back(request.target.substr(request.target.find("offer.get/") + 10, 7));
  }
  const auto& credentials = sandbox::TheCatalogue().credentials;
  // Four tries, taking the keys in turn and wrapping back to the first after the third.
  EXPECT_EQ(keys, (std::vector<std::string>{credentials[0].appKey, credentials[1].appKey,
                                            credentials[2].appKey, credentials[0].appKey}));
  const auto messages = observer_.Messages();
  auto count = [&](const std::string& tail) {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const std::string& m) { return m.ends_with(tail); });
  };
  // The first three failures are each logged as a retry, and the fourth as a single giving-up
  // message. The run still ends with one failure.
  EXPECT_EQ(count(Gbk("  第1个宝贝下载失败！正在重试！\r\n")), 3);
  EXPECT_EQ(
      count(Gbk("  第1个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n")),
      1);
  EXPECT_EQ(observer_.Completions().at(0).totals.failureCount, 1);
}

TEST_F(RunSandboxTest, RefusedKeyIsSkippedWithOneRetry) {
  const auto& credentials = sandbox::TheCatalogue().credentials;
  // The first key is refused, so the run moves on to the second key, which succeeds.
  StartSandbox({"--refuse-key", credentials[0].appKey});
  Run({std::string(sandbox::kOfferBare)}, FixedRunSettings(PackageFormat::TaobaoAssistant));
  std::vector<std::string> keys;
  for (const auto& request : sandbox_->Requests()) {
    const std::size_t at = request.target.find("offer.get/");
    if (at != std::string::npos) keys.push_back(request.target.substr(at + 10, 7));
  }
  // Exactly two gateway requests, with one key each. That means one retry and no giving-up message
  // (the one marked with "####").
  EXPECT_EQ(keys, (std::vector<std::string>{credentials[0].appKey, credentials[1].appKey}));
  int retries = 0, failures = 0;
  for (const std::string& m : observer_.Messages()) {
    retries += m.ends_with(Gbk("  第1个宝贝下载失败！正在重试！\r\n")) ? 1 : 0;
    failures += m.find(Gbk("####")) != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(observer_.Completions().at(0).totals.successCount, 1);
}

TEST_F(RunSandboxTest, EmptyOrCutAnswersYieldNoLine) {
  const std::string empty(sandbox::kOfferOneLevelSkus);
  const std::string cut(sandbox::kOfferOddRanges);
  // One offer is answered with nothing, and another with a document cut short.
  StartSandbox({"--empty-offer", empty, "--truncate-offer", cut});
  const std::string bytes = Run({empty, cut, std::string(sandbox::kOfferBare)},
                                FixedRunSettings(PackageFormat::TaobaoAssistant));
  const std::string header = PackageHeaderBytes(PackageFormat::TaobaoAssistant);
  const std::vector<std::string> lines = SplitLines(bytes.substr(header.size()));
  // Only the bare offer produces a line. The other two count as failures.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::string(sandbox::kOfferBare)), std::string::npos);
  const auto totals = observer_.Completions().at(0).totals;
  EXPECT_EQ(totals.successCount, 1);
  EXPECT_EQ(totals.failureCount, 2);
  // Neither the empty nor the cut answer is logged with the retry or giving-up wording checked in
  // the tests above.
  for (const std::string& m : observer_.Messages()) {
    EXPECT_EQ(m.find(Gbk("下载失败")), std::string::npos) << base::GbkToUtf8(m);
  }
}

// The GBK bytes of a text as "%XX" escapes.
std::string PercentGbk(const std::string& utf8) {
  // Each GBK byte is written as "%" and two uppercase hex digits; a byte 0x41 gives "%41". The
  // buffer holds the three characters and the terminator.
  std::string out;
  char buffer[4];
  for (unsigned char c : Gbk(utf8)) {
    std::snprintf(buffer, sizeof buffer, "%%%02X", c);
    out += buffer;
  }
  return out;
}

class DescriptionPictureRunTest : public RunSandboxTest {
 protected:
  // The description of the rich product after a run with the given settings (GBK).
  std::string DetailsAfterRun(const FixedRunSettings& settings) {
    // Runs the one product with the rich description and returns its whole package line. Exactly
    // one line is expected.
    const std::string bytes = Run({std::string(sandbox::kOfferRichDescription)}, settings);
    const std::vector<std::string> lines =
        SplitLines(bytes.substr(PackageHeaderBytes(PackageFormat::TaobaoAssistant).size()));
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::string() : lines[0];
  }
  // Description pictures go into a subfolder of the picture folder, named by the fixed text below.
  std::string Folder() const {
    return PictureFolder() + testsupport::kSeparator +
           base::GbkToUtf8(Gbk("夏日清凉条纹吊带裙度假风沙滩裙"));
  }
  // The reference the package holds for a downloaded description picture: the folder's local
  // address in GBK, the separator, the short name made from host plus path, then the extension.
  std::string LocalRef(const std::string& path, const std::string& kind) const {
    return base::Utf8ToGbk(testsupport::LocalAddress(Folder())) + testsupport::kSeparator +
           DescriptionPictureShortName(Gbk(host_ + path)) + "." + kind;
  }
  // The sandbox's requests other than main pictures, gateway calls and /logo.xml. These are the
  // description-picture downloads, in the order the sandbox recorded them.
  std::vector<std::string> PictureTargets() const {
    std::vector<std::string> targets;
    for (const auto& request : sandbox_->Requests()) {
      if (!request.target.starts_with("/img/main/") && !request.target.starts_with("/openapi/") &&
          request.target != "/logo.xml") {
        targets.push_back(request.target);
      }
    }
    return targets;
  }
  // The remote reference as it stands in the package (quotes doubled).
  std::string Remote(const std::string& path) const { return Gbk("http://" + host_ + path); }
};

TEST_F(DescriptionPictureRunTest, EveryPictureDownloadedAndChineseAddressesSentAsGbk) {
  StartSandbox();
  // Arguments are format, picture download on, Taobao-only mode off, and failure policy 1.
  const std::string line =
      DetailsAfterRun(FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, 1));
  const std::string skirt = "/img/desc/裙裙摆摆.jpg";
  const std::string stripes = "/img/bg/条纹背景.png";
  EXPECT_NE(line.find(LocalRef(skirt, "jpg")), std::string::npos);
  EXPECT_NE(line.find(LocalRef("/img/desc/size%20chart.jpg", "jpg")), std::string::npos);
  EXPECT_NE(line.find(LocalRef(stripes, "png")), std::string::npos);
  // The sandbox answers an unknown address with a 404 HTML page: no picture, so under policy 1 the
  // remote reference stays, and no file is made of the page.
  EXPECT_NE(line.find(Remote("/missing/not-a-picture.jpg")), std::string::npos);
  EXPECT_EQ(line.find("3C21444F43"), std::string::npos);
  // In the description, this address holds an escaped ampersand. The reference to it is still
  // local.
  EXPECT_NE(line.find(LocalRef("/img/taobao/imgextra/TB2sandbox.jpg?x=1&amp;amp;y=2", "jpg")),
            std::string::npos);
  // No reference to the sandbox's /img/ pictures is left remote.
  EXPECT_EQ(line.find(Gbk("http://" + host_ + "/img/")), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(Folder()))) {
    EXPECT_EQ(entry.path().filename().string().find("3C21444F43"), std::string::npos);
  }

  const std::vector<std::string> targets = PictureTargets();
  // Chinese path parts are sent as percent-escaped GBK bytes, "%20" is sent as it stands, and the
  // escaped "&" is sent as a plain "&". Every picture is asked for once, in description order.
  const std::vector<std::string> expected = {
      "/img/desc/" + PercentGbk("裙裙摆摆") + ".jpg",
      "/img/desc/size%20chart.jpg",
      "/missing/not-a-picture.jpg",
      "/img/taobao/imgextra/TB2sandbox.jpg?x=1&y=2",
      "/img/bg/" + PercentGbk("条纹背景") + ".png",
  };
  EXPECT_EQ(targets, expected);
  const std::string skirtFile =
      Folder() + testsupport::kSeparator + DescriptionPictureShortName(Gbk(host_ + skirt)) + ".jpg";
  // Any ".jpg" path gives the same sandbox picture, so the saved file must hold those bytes.
  EXPECT_EQ(testsupport::ReadBytes(skirtFile), sandbox::PictureForPath(".jpg").bytes);
}

TEST_F(DescriptionPictureRunTest, EmptyDownloadsFollowThePolicy) {
  // The connection is closed without an answer each time, so every download fails after the
  // client's tries. A try that went out over a connection kept from an earlier picture is made
  // once more on a new connection by the transport itself (the server may have closed a kept
  // connection), so a download asks up to one more time than it tries.
  StartSandbox({"--reset", "/img/desc/size"});
  const std::string chart = "/img/desc/size%20chart.jpg";
  // Tries per picture download, taken from the client's request policy, so the bounds below follow
  // that policy.
  const int tries = net::PolicyOf(net::RequestKind::kPicture).tries;
  const struct {
    int policy;
    bool keepsRemote;
    int downloads;
  } cases[] = {{1, true, 1}, {2, false, 1}, {3, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    sandbox_->ClearRequests();
    const std::string line =
        DetailsAfterRun(FixedRunSettings(PackageFormat::TaobaoAssistant, true, false, c.policy));
    // The remote address inside doubled quotes, as it stands in a quoted field.
    EXPECT_EQ(line.find("src=\"\"" + Remote(chart) + "\"\"") != std::string::npos, c.keepsRemote);
    if (!c.keepsRemote) {
      // An empty src appears as four quotes: an empty quoted value with its quotes doubled.
      EXPECT_NE(line.find("<img src=\"\"\"\">"), std::string::npos);
    }
    EXPECT_NE(line.find(LocalRef("/img/desc/裙裙摆摆.jpg", "jpg")), std::string::npos);
    const auto targets = PictureTargets();
    // Requests fall between downloads times tries and downloads times (tries + 1). With 3 tries,
    // policy 3 gives 6 to 8.
    const auto requests = std::count(targets.begin(), targets.end(), chart);
    EXPECT_GE(requests, c.downloads * tries);
    EXPECT_LE(requests, c.downloads * (tries + 1));
  }
}

TEST_F(DescriptionPictureRunTest, TaobaoOnlyMode) {
  StartSandbox();
  const std::string line =
      DetailsAfterRun(FixedRunSettings(PackageFormat::TaobaoAssistant, true, true, 2));
  EXPECT_NE(line.find(LocalRef("/img/taobao/imgextra/TB2sandbox.jpg?x=1&amp;amp;y=2", "jpg")),
            std::string::npos);
  // Outside Taobao space, pictures are neither fetched nor replaced; their remote references stay.
  for (const std::string path : {"/img/desc/size%20chart.jpg", "/missing/not-a-picture.jpg"}) {
    EXPECT_NE(line.find(Remote(path)), std::string::npos) << path;
  }
  EXPECT_EQ(PictureTargets(),
            std::vector<std::string>{"/img/taobao/imgextra/TB2sandbox.jpg?x=1&y=2"});
  int skipped = 0;
  for (const std::string& m : observer_.Messages()) {
    skipped += m.ends_with(Gbk("  非淘宝空间图片 已跳过\r\n")) ? 1 : 0;
  }
  // Of the five description pictures in the test above, only the imgextra one is fetched, so four
  // are skipped.
  EXPECT_EQ(skipped, 4);
}

TEST_F(DescriptionPictureRunTest, TaobaoOnlyModeKeepsAFailedReference) {
  // Every Taobao picture download is reset, so the only picture this mode fetches fails.
  StartSandbox({"--reset", "/img/taobao/"});
  const std::string line =
      DetailsAfterRun(FixedRunSettings(PackageFormat::TaobaoAssistant, true, true, 2));
  // The failed picture keeps its remote reference, and no local reference appears anywhere.
  EXPECT_NE(line.find(Remote("/img/taobao/imgextra/TB2sandbox.jpg?x=1&amp;amp;y=2")),
            std::string::npos);
  EXPECT_EQ(line.find("file://"), std::string::npos);
  // No picture file was made: the folder is either missing or empty.
  EXPECT_FALSE(std::filesystem::exists(Folder()) && !std::filesystem::is_empty(Folder()));
}

// One product through a network that misbehaves on purpose, each case naming its outcome: a
// product that cannot be had fails with the reason in the log (and no line), a picture that
// cannot be had is no file, and a failure on the way that passes is tried again.
class HostileNetworkTest : public RunSandboxTest {
 protected:
  // Picks the first offer with at least two main pictures and a title. If there is none, it
  // records a failure and falls back to the first offer.
  static const sandbox::Offer& WithPictures() {
    for (const sandbox::Offer& offer : sandbox::TheCatalogue().offers) {
      if (offer.imagePaths.size() >= 2 && !offer.subject.empty()) return offer;
    }
    ADD_FAILURE() << "no offer with two pictures";
    return sandbox::TheCatalogue().offers.front();
  }
  // Counts only regular files directly in the picture folder. A missing folder counts as zero.
  std::size_t PictureFiles() const {
    if (!std::filesystem::exists(PictureFolder())) return 0;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PictureFolder())) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    return files;
  }
  // Counts the messages that contain the GBK form of the text. A message holding it twice still
  // counts once.
  int Logged(const std::string& utf8) const {
    int n = 0;
    for (const std::string& m : observer_.Messages()) {
      n += m.find(Gbk(utf8)) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  std::size_t RequestsTo(const std::string& prefix, const std::string& host = {}) const {
    std::size_t n = 0;
    for (const auto& request : sandbox_->Requests()) {
      // An empty host accepts any host. Otherwise the request's Host must match as well.
      n += request.target.starts_with(prefix) && (host.empty() || request.host == host) ? 1 : 0;
    }
    return n;
  }
};

TEST_F(HostileNetworkTest, EachFaultEndsAsItsCaseSays) {
  const sandbox::Offer& offer = WithPictures();
  const std::size_t pictures = offer.imagePaths.size();
  const std::string other = "localhost";  // another name than the 127.0.0.1 the run uses
  const struct Case {
    const char* what;
    std::vector<std::string> sandboxArgs;
    int timeoutSeconds;
    bool line;                 // the product's package line is written
    const char* logged;        // a log line holds this (UTF-8); null: not checked
    std::size_t gateway;       // gateway requests for the product
    std::size_t pictureFiles;  // main pictures saved
  } cases[] = {
      {"a huge gateway answer",
       {"--huge", "/openapi/"},
       5,
       false,
       "个宝贝获取失败：回答过大（已试 1 次）",
       1,
       0},
      {"an endless gateway answer",
       {"--endless", "/openapi/"},
       5,
       false,
       "个宝贝获取失败：回答过大（已试 1 次）",
       1,
       0},
      {"a dripping gateway",
       {"--drip", "/openapi/", "--drip-ms", "400"},
       1,
       false,
       "个宝贝获取失败：超时（已试 3 次）",
       3,
       0},
      {"the gateway sends elsewhere",
       {"--redirect", "/openapi/=http://" + other + ":{port}/openapi/x"},
       5,
       false,
       "个宝贝获取失败：被重定向（已试 1 次）",
       1,
       0},
      {"a picture sent elsewhere",
       {"--redirect", offer.imagePaths[0] + "=http://" + other + ":{port}" + offer.imagePaths[1]},
       5,
       true,
       nullptr,
       1,
       pictures},
      {"a picture redirected in a loop",
       {"--redirect", "/img/main/=http://127.0.0.1:{port}/img/main/loop.jpg"},
       5,
       true,
       "主图 1 没有下载到图片，未保存：请求失败",
       1,
       0},
      {"missing pictures",
       {"--not-found", "/img/main/"},
       5,
       true,
       "主图 1 没有下载到图片，未保存：HTTP 状态 404",
       1,
       0},
      {"a reset, then an answer", {"--reset-first", "1"}, 5, true, nullptr, 2, pictures},
      {"server errors, then an answer", {"--fail-first", "2"}, 5, true, nullptr, 3, pictures},
      {"answers cut off mid-document",
       {"--truncate-rate", "1"},
       5,
       false,
       "个宝贝获取失败：连接中断（已试 3 次）",
       3,
       0},
      {"time-outs three times",
       {"--stall-first", "3"},
       1,
       false,
       "个宝贝获取失败：超时（已试 3 次）",
       3,
       0},
  };
  // Each case starts clean. Picture folder, package and journal are removed and a new sandbox is
  // started, so the counts below belong to this case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(PictureFolder());
    std::filesystem::remove(PackagePath());
    std::filesystem::remove(JournalPathOf(PackagePath()));
    StartSandbox(c.sandboxArgs);
    // A 1 s time-out makes the drip of 400 ms per piece and the stalls time out. Three tries then
    // give the three gateway requests.
    client_.SetTimeoutSeconds(c.timeoutSeconds);
    sandbox_->ClearRequests();
    const std::string bytes =
        Run({offer.offerId}, FixedRunSettings(PackageFormat::TaobaoAssistant, false, false, 1));
    // Keeps substr within range when the file is shorter than the header.
    const std::vector<std::string> lines = SplitLines(bytes.substr(
        std::min(bytes.size(), PackageHeaderBytes(PackageFormat::TaobaoAssistant).size())));
    EXPECT_EQ(lines.size(), c.line ? 1u : 0u);
    if (c.logged != nullptr) {
      EXPECT_EQ(Logged(c.logged), 1) << c.logged;
    }
    EXPECT_EQ(RequestsTo("/openapi/"), c.gateway);
    EXPECT_EQ(PictureFiles(), c.pictureFiles);
    // The signed address never reaches another host.
    EXPECT_EQ(RequestsTo("/openapi/", other + ":" + std::to_string(sandbox_->Port())), 0u);
    // A product that could not be had is left for a continued run, which fetches it.
    EXPECT_EQ(std::filesystem::exists(JournalPathOf(PackagePath())), !c.line);
  }
  // The last case once more: the stalls are over, and continuing the run completes the package.
  observer_.Clear();
  items::ItemList list;
  list.Append({Gbk(offer.listTitle), "1.00", "http://detail.localhost/offer/" + offer.offerId,
               offer.offerId});
  const FixedRunSettings settings(PackageFormat::TaobaoAssistant, false, false, 1);
  RunController controller(client_, pool_, settings, host_, &observer_, base::InlineExecutor());
  // The journal kept by the last case holds no record of this product. Continuing therefore
  // fetches it, and the finished run removes the journal.
  ASSERT_TRUE(controller.StartRun(list, PackagePath(), JournalMode::kResume).Started());
  controller.WaitUntilIdle();
  EXPECT_EQ(controller.LastTotals().successCount, 1);
  EXPECT_EQ(RequestsTo("/openapi/"), 4u);
  EXPECT_FALSE(std::filesystem::exists(JournalPathOf(PackagePath())));
}

// What came over https is never sent on over plain http: a picture redirected from the https
// sandbox to a plain one is not followed, and the plain one hears nothing.
TEST_F(HostileNetworkTest, AnHttpsPictureIsNeverFollowedToHttp) {
  // Skipped when the sandbox build cannot serve https.
  if (!testsupport::SandboxSpeaksTls()) GTEST_SKIP() << "this build's sandbox has no https";
  const sandbox::Offer& offer = WithPictures();
  // A plain http sandbox that only records what reaches it.
  testsupport::SandboxProcess plain;
  // An https sandbox that redirects every main picture to the plain sandbox's address for the
  // first picture.
  sandbox_ = std::make_unique<testsupport::SandboxProcess>(
      testsupport::Scheme::kHttps,
      std::vector<std::string>{
          "--redirect",
          "/img/main/=http://127.0.0.1:" + std::to_string(plain.Port()) + offer.imagePaths[0]});
  // The client trusts the sandbox's test authority. Without that, no https request would succeed.
  client_.SetCaFile(sandbox_->CaFile());
  // host_ is the full base address here, scheme included, rather than host:port.
  host_ = sandbox_->BaseUrl();
  pool_ = platform_api::LoadCredentialPool(client_, sandbox_->BaseUrl());
  ASSERT_EQ(pool_.size(), 3u);
  const std::string bytes =
      Run({offer.offerId}, FixedRunSettings(PackageFormat::TaobaoAssistant, false, false, 1));
  EXPECT_EQ(
      SplitLines(bytes.substr(PackageHeaderBytes(PackageFormat::TaobaoAssistant).size())).size(),
      1u);
  // The product still gets its line, but no picture is saved, the plain server is never contacted,
  // and at least one main picture was asked of the https sandbox.
  EXPECT_EQ(PictureFiles(), 0u);
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_GE(RequestsTo("/img/main/"), 1u);
}

// The same products over https, with the sandbox's test authority trusted, give the package they
// give over http (the sandbox's address aside).
TEST_F(HostileNetworkTest, AnHttpsRunWritesThePackageOfAnHttpRun) {
  if (!testsupport::SandboxSpeaksTls()) GTEST_SKIP() << "this build's sandbox has no https";
  const std::vector<std::string> ids = SmallCatalogue();
  const FixedRunSettings settings(PackageFormat::TaobaoAssistant, false, false, 1);
  auto lines = [&](const std::string& bytes) {
    std::vector<std::string> out;
    // sandbox_ is read when the lambda is called, so each call replaces the address of the sandbox
    // that served that run.
    const std::string host = "127.0.0.1:" + std::to_string(sandbox_->Port());
    for (const std::string& line :
         SplitLines(bytes.substr(PackageHeaderBytes(settings.Format()).size()))) {
      const std::string anyHost =
          base::ReplaceAllGbk(WithoutPictureNames(line, nullptr), host, "HOST");
      // After the host is replaced, the https scheme is rewritten to http. Lines from both runs
      // then compare equal whenever they differ only in the sandbox's address.
      out.push_back(base::ReplaceAllGbk(anyHost, "https://HOST", "http://HOST"));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  StartSandbox();
  const std::vector<std::string> overHttp = lines(Run(ids, settings));
  const std::size_t httpFiles = PictureFiles();
  // Removed so that the count after the https run holds that run's pictures alone.
  std::filesystem::remove_all(PictureFolder());

  sandbox_ = std::make_unique<testsupport::SandboxProcess>(testsupport::Scheme::kHttps);
  client_.SetCaFile(sandbox_->CaFile());
  host_ = sandbox_->BaseUrl();
  pool_ = platform_api::LoadCredentialPool(client_, sandbox_->BaseUrl());
  ASSERT_EQ(pool_.size(), 3u);
  const std::vector<std::string> overHttps = lines(Run(ids, settings));
  EXPECT_EQ(overHttps, overHttp);
  EXPECT_EQ(PictureFiles(), httpFiles);
  // A zero count would make the equal-count check above say nothing.
  EXPECT_GT(httpFiles, 0u);
  // No request to the https sandbox met an injected fault.
  for (const auto& request : sandbox_->Requests()) EXPECT_TRUE(request.fault.empty());
}

}  // namespace
}  // namespace run
