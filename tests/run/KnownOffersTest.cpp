// Offer IDs read back from item list files and from both package kinds, titles with commas and
// stray quotes included; files that cannot be used are refused with their name.

#include "run/KnownOffers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/CodePage.h"
#include "run/PackageFormat.h"
#include "support/TempDir.h"

namespace run {
namespace {

ProductRecord Record(const std::string& id, const std::string& subject) {
  ProductRecord record;
  record.offerId = id;
  record.subject = subject;
  record.amount = "5";
  record.productUnitWeight = "0.3";
  record.retailPrice = "12.50";
  record.skuProps = ";";
  record.details = "<p>a，b</p>";
  record.imageList = "abc:1:0:|;";
  return record;
}

TEST(KnownOffersTest, ListFilesAndBothPackageKinds) {
  testsupport::TempDir dir;
  // Titles a naive CSV reader would trip over: commas and an unmatched quote.
  const std::vector<ProductRecord> records = {
      Record("530010001194", base::Gbk("连衣裙, 新款")),
      Record("610000000001", base::Gbk("\"引号 a,b,c,d,e,f,g,h,i,j,k,l")),
      Record("42", "plain"),
  };
  for (const PackageFormat kind :
       {PackageFormat::TaobaoAssistant, PackageFormat::BusinessAssistant}) {
    std::string text;
    for (const ProductRecord& record : records) text += BuildPackageLine(record, kind);
    const std::string path = dir.File("pkg" + std::to_string(static_cast<int>(kind)) + ".csv");
    testsupport::WriteBytes(path, PackageFileBytes(text, kind));
    std::unordered_set<std::string> ids;
    const KnownOffersResult result = ReadKnownOfferIds(path, ids);
    EXPECT_TRUE(result.ok) << base::GbkToUtf8(result.message);
    EXPECT_EQ(result.ids, 3u);
    EXPECT_EQ(ids, (std::unordered_set<std::string>{"530010001194", "610000000001", "42"}));
    // A package without products is an empty one, not an error.
    testsupport::WriteBytes(path, PackageFileBytes("", kind));
    ids.clear();
    EXPECT_TRUE(ReadKnownOfferIds(path, ids).ok);
    EXPECT_TRUE(ids.empty());
  }

  testsupport::WriteBytes(
      dir.File("list.txt"),
      base::Gbk("裙||7||1.00||http://x/7\r\nnote\r\n无价||8||||http://x/8\r\n"));
  std::unordered_set<std::string> ids = {"1"};
  const KnownOffersResult list = ReadKnownOfferIds(dir.File("list.txt"), ids);
  EXPECT_TRUE(list.ok);
  EXPECT_EQ(list.ids, 2u);
  EXPECT_EQ(ids, (std::unordered_set<std::string>{"1", "7", "8"}));
  testsupport::WriteBytes(dir.File("empty.txt"), "");
  EXPECT_TRUE(ReadKnownOfferIds(dir.File("empty.txt"), ids).ok);
}

TEST(KnownOffersTest, FilesThatCannotBeUsedAreRefusedByName) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.File("notes.txt"), "my shop\r\nnotes for later\r\n");
  std::filesystem::create_directory(dir.File("folder"));
  for (const std::string& path :
       {dir.File("missing.txt"), dir.File("folder"), dir.File("notes.txt")}) {
    std::unordered_set<std::string> ids = {"1"};
    const KnownOffersResult result = ReadKnownOfferIds(path, ids);
    EXPECT_FALSE(result.ok) << path;
    EXPECT_NE(result.message.find(path), std::string::npos) << base::GbkToUtf8(result.message);
    EXPECT_EQ(ids, (std::unordered_set<std::string>{"1"}));
  }
}

}  // namespace
}  // namespace run
