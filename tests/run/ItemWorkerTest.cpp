/*
 * Tests the helpers that turn one gateway answer into a product record. CleanSubject and
 * PriceRangeStart are checked on tables of cases. ReadBasicFields is checked for both package
 * kinds, for an offer with no repeated elements, and for an error answer. Each answer is an offer
 * fragment wrapped by Answer and loaded into a doc::XmlTree, and the record's strings are compared
 * with GBK-encoded expectations.
 */
#include "run/ItemWorker.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"

namespace run {
namespace {

using base::Gbk;

// Each character is replaced on its own, so "*?*" gives three spaces rather than one. Replacements
// also apply inside words, as "it&apos;s" shows.
TEST(CleanSubjectTest, ReplacementsInOrder) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"A&amp;B", "A B"}, {"A&amp;amp;B", "A B"},  // "&amp;" first, then the "amp;" left over
      {"AB amp;", "AB "}, {"it&apos;s", "it's"},        {"a*b|c<d>e?f", "a b c d e f"},
      {"*?*", "   "},     {Gbk("亅乗|"), Gbk("亅乗 ")},  // characters ending in the byte of "|" or
                                                         // "\\" stay whole
  };
  // The input is streamed on failure so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(CleanSubject(c.in), c.out) << c.in;
}

// Traced: "1-99" cuts before the dash to "1". "-5" has its dash first, so nothing lies before it
// and the result is "". "100" has neither a dash nor a sign and gives "". "1≥2≥3" keeps only what
// follows the last sign, "3".
TEST(PriceRangeStartTest, BeforeTheDashElseAfterTheLastSign) {
  const struct {
    std::string range, start;
  } cases[] = {
      {"1-99", "1"}, {Gbk("≥100"), "100"}, {Gbk("≥500"), "500"},
      {"-5", ""},    {"100", ""},          {Gbk("1≥2≥3"), "3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PriceRangeStart(c.range), c.start) << c.range;
}

// Puts the fragment at rsp/Responses/Response/Result/result/toReturn, the path whose children
// ReadBasicFields reads, as the ChildCount check below shows.
std::string Answer(const std::string& offer) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result>"
         "<toReturn>" +
         offer + "</toReturn></result></Result></Response></Responses></rsp>";
}

// The first skuArray has three size children under one colour, and the second is flat with its own
// specId, so four SKU objects are expected. Two children lack a price or retailPrice. The subject
// carries "*" and "&amp;amp;" for CleanSubject: "Cup*2 &amp;amp; lid" becomes "Cup 2   lid".
const std::string kFullOffer =
    "<subject>Cup*2 &amp;amp; lid</subject><amount>50</amount>"
    "<productUnitWeight>0.3</productUnitWeight><unit>个</unit>"
    "<retailPrice><amount>19.90</amount></retailPrice>"
    "<productFeatureList><fid>100</fid><value>红</value></productFeatureList>"
    "<productFeatureList><fid>200</fid><value>大</value></productFeatureList>"
    "<priceRanges><range>1-99</range><price>12.50</price></priceRanges>"
    "<priceRanges><range>≥100</range><price>11.00</price></priceRanges>"
    "<skuArray><fid>450</fid><value>红</value>"
    "<children><fid>451</fid><value>S</value><specId>s1</specId><price>1.5</price>"
    "<retailPrice>2.5</retailPrice><canBookCount>10</canBookCount><saleCount>1</saleCount>"
    "</children>"
    "<children><fid>451</fid><value>M</value><specId>s2</specId>"
    "<canBookCount>20</canBookCount><saleCount>2</saleCount></children>"
    "<children><fid>451</fid><value>L</value><specId>s3</specId><price>3</price>"
    "<retailPrice>4</retailPrice><canBookCount>30</canBookCount><saleCount>3</saleCount>"
    "</children></skuArray>"
    "<skuArray><fid>450</fid><value>蓝</value><specId>s4</specId><price>5</price>"
    "<canBookCount>40</canBookCount><saleCount>4</saleCount></skuArray>"
    "<skuPics><3216><红>http://x.example/r.jpg</红></3216>"
    "<3216><蓝>http://x.example/b.jpg</蓝></3216></skuPics>"
    "<amountOnSale>45</amountOnSale><postCategryId>1031</postCategryId>"
    "<sendGoodsId>7</sendGoodsId><freightTemplateId>8</freightTemplateId>"
    "<termOfferProcess>90</termOfferProcess>";

TEST(ReadBasicFieldsTest, BusinessAssistantFields) {
  doc::XmlTree document;
  ASSERT_TRUE(document.Load(Answer(kFullOffer), true, true));
  ProductRecord record;
  ReadBasicFields(document, PackageFormat::BusinessAssistant, record);

  EXPECT_EQ(record.subject, "Cup 2   lid");
  EXPECT_EQ(record.amount, "50");
  EXPECT_EQ(record.productUnitWeight, "0.3");
  // Each range becomes its start, two commas, its price and a semicolon: "1-99" with 12.50 gives
  // "1,,12.50;".
  EXPECT_EQ(record.priceRanges, "1,,12.50;100,,11.00;");
  // Quotes are doubled for the package. The offer's features come first, then 4341 holds the
  // priceRanges string, 1459 the unit and 8021 the retail price.
  EXPECT_EQ(record.productFeatureList,
            Gbk("{\"\"100\"\":\"\"红\"\",\"\"200\"\":\"\"大\"\",\"\"4341\"\":\"\"1,,12.50;100,,"
                "11.00;\"\",\"\"1459\"\":\"\"个\"\",\"\"8021\"\":\"\"19.90\"\"}"));
  // Each child merges its parent's fid/value with its own into specAttributes. canBookCount
  // becomes amountOnSale, and a missing price or retailPrice is written as 0.0000. Every object,
  // the last one included, is followed by a comma before "]".
  EXPECT_EQ(record.skuArray,
            Gbk("[{\"\"specAttributes\"\":{\"\"450\"\":\"\"红\"\",\"\"451\"\":\"\"S\"\"},"
                "\"\"specId\"\":\"\"s1\"\",\"\"price\"\":1.5,\"\"retailPrice\"\":2.5,"
                "\"\"amountOnSale\"\":10,\"\"saleCount\"\":1},"
                "{\"\"specAttributes\"\":{\"\"450\"\":\"\"红\"\",\"\"451\"\":\"\"M\"\"},"
                "\"\"specId\"\":\"\"s2\"\",\"\"price\"\":0.0000,\"\"retailPrice\"\":0.0000,"
                "\"\"amountOnSale\"\":20,\"\"saleCount\"\":2},"
                "{\"\"specAttributes\"\":{\"\"450\"\":\"\"红\"\",\"\"451\"\":\"\"L\"\"},"
                "\"\"specId\"\":\"\"s3\"\",\"\"price\"\":3,\"\"retailPrice\"\":4,"
                "\"\"amountOnSale\"\":30,\"\"saleCount\"\":3},"
                "{\"\"specAttributes\"\":{\"\"450\"\":\"\"蓝\"\"},"
                "\"\"specId\"\":\"\"s4\"\",\"\"price\"\":5,\"\"retailPrice\"\":0.0000,"
                "\"\"amountOnSale\"\":40,\"\"saleCount\"\":4},]"));
  // Each child of a 3216 element becomes an object keyed by its tag name, gathered in one list
  // under "3216".
  EXPECT_EQ(record.skuPics, Gbk("{\"\"3216\"\":[{\"\"红\"\":\"\"http://x.example/r.jpg\"\"},"
                                "{\"\"蓝\"\":\"\"http://x.example/b.jpg\"\"},]}"));
  EXPECT_EQ(record.amountOnSale, "45");
  EXPECT_EQ(record.postCategryId, "1031");
  EXPECT_EQ(record.sendGoodsId, "7");
  EXPECT_EQ(record.freightTemplateId, "8");
  EXPECT_EQ(record.termOfferProcess, "90");
  // For this kind the retail price goes only into feature 8021, so these two fields stay empty.
  EXPECT_EQ(record.retailPrice, "");
  EXPECT_EQ(record.skuProps, "");
}

TEST(ReadBasicFieldsTest, TaobaoAssistantReadsNoBusinessFields) {
  doc::XmlTree document;
  ASSERT_TRUE(document.Load(Answer(kFullOffer), true, true));
  ProductRecord record;
  ReadBasicFields(document, PackageFormat::TaobaoAssistant, record);
  EXPECT_EQ(record.subject, "Cup 2   lid");
  EXPECT_EQ(record.retailPrice, "19.90");
  // The Taobao kind fills retailPrice and skuProps and leaves every business field empty.
  EXPECT_EQ(record.skuProps, ";");
  EXPECT_EQ(record.productFeatureList, "");
  EXPECT_EQ(record.priceRanges, "");
  EXPECT_EQ(record.skuArray, "");
  EXPECT_EQ(record.skuPics, "");
  EXPECT_EQ(record.amountOnSale, "");
  EXPECT_EQ(record.postCategryId, "");
  // The repeated elements were not consumed.
  EXPECT_EQ(document.ChildCount("rsp/Responses/Response/Result/result/toReturn/skuArray"), 5);
}

TEST(ReadBasicFieldsTest, OfferWithoutRepeatedElements) {
  doc::XmlTree document;
  ASSERT_TRUE(document.Load(Answer("<subject>Bare</subject><unit>kg</unit>"), true, true));
  ProductRecord record;
  ReadBasicFields(document, PackageFormat::BusinessAssistant, record);
  // The three fixed feature entries still appear, with empty values where the offer has no
  // element.
  EXPECT_EQ(record.productFeatureList,
            "{\"\"4341\"\":\"\"\"\",\"\"1459\"\":\"\"kg\"\",\"\"8021\"\":\"\"\"\"}");
  EXPECT_EQ(record.priceRanges, "");
  // The list fields become an empty array or object instead of an empty string, while priceRanges
  // stays empty.
  EXPECT_EQ(record.skuArray, "[]");
  EXPECT_EQ(record.skuPics, "{\"\"3216\"\":[]}");
  EXPECT_EQ(record.amountOnSale, "");
}

// An error_response has no toReturn path, so every read finds nothing.
TEST(ReadBasicFieldsTest, ErrorAnswerGivesEmptyFields) {
  doc::XmlTree document;
  ASSERT_TRUE(document.Load("<error_response><msg>refused</msg></error_response>", true, true));
  ProductRecord record;
  ReadBasicFields(document, PackageFormat::TaobaoAssistant, record);
  EXPECT_EQ(record.subject, "");
  EXPECT_EQ(record.retailPrice, "");
}

}  // namespace
}  // namespace run
