/*
 * Checks the bytes of both package kinds. Taobao lines are comma-separated GBK and sit behind a
 * 1003-byte header. Business lines are tab-separated and converted to UTF-16LE behind a 1086-byte
 * header. The "|*|" placeholders in a built line become quotes in the file. The tests also cover
 * exact headers, files with and without lines, and WritePackageFile replacing a file, failing on
 * unusable paths and refusing a symbolic link.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/CodePage.h"
#include "run/PackageFormat.h"

namespace {

using base::Gbk;
using run::PackageFormat;

// Separators outside double quotes, as the seller tool counts them.
int SeparatorsOutsideQuotes(std::string_view line, char separator) {
  // Every quote toggles the state, so a doubled quote inside a quoted value toggles twice and
  // changes nothing. In "\"a,\"\"b\",c" only the last comma counts.
  int count = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted) ++count;
  }
  return count;
}

// The subject holds a comma, and the description holds a tab, CRLF and doubled quotes, so
// separators inside values must be quoted. The empty business fields test adjacent separators.
run::ProductRecord SampleRecord() {
  run::ProductRecord r;
  r.offerId = "36512345678";
  r.subject = Gbk("夏季新款, 女装");
  r.amount = "500";
  r.productUnitWeight = "0.35";
  r.productFeatureList = "1:\"\"2\"\",3:4";  // quotes already doubled by the worker
  r.priceRanges = "";
  r.skuArray = "";
  r.skuPics = "";
  r.amountOnSale = "";
  r.postCategryId = "1031910";
  r.sendGoodsId = "7";
  r.freightTemplateId = "8";
  r.termOfferProcess = "90";
  r.retailPrice = "29.5";
  r.skuProps = ";";
  r.details = Gbk("<p class=\"\"a\"\">好\t货, 见\r\n图</p>");
  r.imageList = "a.tbi:1:0:|;";
  return r;
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps CRLF and NUL bytes as written.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PackageFormat, TaobaoLineHas47CommasOutsideQuotes) {
  const std::string line = run::BuildPackageLine(SampleRecord(), PackageFormat::TaobaoAssistant);
  EXPECT_EQ(line.substr(0, 3), "|*|");
  EXPECT_TRUE(line.ends_with(",0.35,|*||*|\r\n")) << line;
  const std::string file = run::PackageFileBytes(line, PackageFormat::TaobaoAssistant);
  // Drops the 1003-byte Taobao header checked below. 47 commas mean 48 columns, matching the
  // header's first line.
  const std::string written = file.substr(1003);
  EXPECT_EQ(SeparatorsOutsideQuotes(written, ','), 47);
  EXPECT_NE(written.find(",36512345678,0,2,"), std::string::npos);
}

TEST(PackageFormat, PlaceholderTextInsideAValueBecomesAQuote) {
  run::ProductRecord record = SampleRecord();
  record.details = "x|*|y";
  const std::string line = run::BuildPackageLine(record, PackageFormat::TaobaoAssistant);
  const std::string written =
      run::PackageFileBytes(line, PackageFormat::TaobaoAssistant).substr(1003);
  // The value is quoted, and its inner placeholder became a single quote character.
  EXPECT_NE(written.find(",\"x\"y\","), std::string::npos) << written;

  // 亅 (81 7C) followed by "*|" is a character and text, not a placeholder.
  record.details = "\x81\x7C*|";
  // Because 81 7C is read as one character, the following "*|" stays text.
  const std::string kept =
      run::PackageFileBytes(run::BuildPackageLine(record, PackageFormat::TaobaoAssistant),
                            PackageFormat::TaobaoAssistant);
  EXPECT_NE(kept.find(",\"\x81\x7C*|\","), std::string::npos);
}

TEST(PackageFormat, BusinessLineHas24TabsAndEmptyColumnsAdjacent) {
  const std::string line = run::BuildPackageLine(SampleRecord(), PackageFormat::BusinessAssistant);
  // A business line starts with the offer ID, and the raw line still carries placeholders.
  EXPECT_TRUE(line.starts_with("36512345678\t|*|")) << line;
  EXPECT_TRUE(line.ends_with("\t0\r\n"));
  // Empty amountOnSale and priceRanges: two adjacent tabs each.
  EXPECT_NE(line.find("\t500\t\t\t0\t1\t0\t1\t0\t0\t0\t0\r\n"), std::string::npos) << line;
  const std::string text = run::PackageFileBytes(line, PackageFormat::BusinessAssistant);
  // Skips the 1086-byte header and the trailing two-byte NUL, then converts back to GBK: 24 tabs
  // give 25 columns.
  const std::string gbk = base::Utf16LeToGbk(text.substr(1086, text.size() - 1086 - 2));
  // The tab inside the description sits inside quotes.
  EXPECT_EQ(SeparatorsOutsideQuotes(gbk, '\t'), 24);
}

TEST(PackageFormat, HeadersAreByteExact) {
  const std::string business = run::PackageHeaderBytes(PackageFormat::BusinessAssistant);
  ASSERT_EQ(business.size(), 1086u);
  // FF FE is the UTF-16LE byte order mark, followed by "a" and "p" as two-byte units, and
  // substr(2) below skips it.
  EXPECT_EQ(business.substr(0, 6), std::string("\xFF\xFE\x61\x00\x70\x00", 6));
  EXPECT_EQ(business.substr(business.size() - 2), std::string("\n\0", 2));
  const std::string businessText = base::Utf16LeToGbk(business.substr(2));
  EXPECT_TRUE(
      businessText.starts_with("appname:alizhuli;version:6.2.9.11627;loginid:kmv\n"
                               "offerId\tsubject\tpostCategryId\t"));
  EXPECT_TRUE(businessText.ends_with(Gbk("是否图片授权\t是否价格授权\n")));

  const std::string taobao = run::PackageHeaderBytes(PackageFormat::TaobaoAssistant);
  ASSERT_EQ(taobao.size(), 1003u);
  // The Taobao header is plain GBK, and its first line carries 47 commas like every line.
  EXPECT_TRUE(taobao.starts_with("version 1.00" + std::string(47, ',') + "\r\ntitle,cid,"));
  EXPECT_TRUE(taobao.ends_with(Gbk("尺码库,物流体积,物流重量,无线详情\r\n")));
}

TEST(PackageFormat, FilesWithAndWithoutLines) {
  const std::string line = run::BuildPackageLine(SampleRecord(), PackageFormat::BusinessAssistant);
  const std::string business = run::PackageFileBytes(line, PackageFormat::BusinessAssistant);
  // A business file ends with CR and LF as UTF-16LE units, then a two-byte NUL.
  EXPECT_EQ(business.substr(business.size() - 6), std::string("\x0D\x00\x0A\x00\x00\x00", 6));
  // A run without lines: the header alone (and the closing NUL for kind 4).
  EXPECT_EQ(run::PackageFileBytes("", PackageFormat::BusinessAssistant),
            run::PackageHeaderBytes(PackageFormat::BusinessAssistant) + std::string(2, '\0'));
  EXPECT_EQ(run::PackageFileBytes("", PackageFormat::TaobaoAssistant),
            run::PackageHeaderBytes(PackageFormat::TaobaoAssistant));
}

TEST(PackageFormat, WriteReplacesTheFileAndReportsFailure) {
  // The directory name includes gtest's random seed.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("quillark-package-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "zarO1.csv";
  {
    // Longer than the new package, so a write that left the old tail would show in the comparison
    // below.
    std::ofstream old(path, std::ios::binary);
    old << "an older and much longer package that must not survive in any part";
  }
  const std::string line = run::BuildPackageLine(SampleRecord(), PackageFormat::TaobaoAssistant);
  ASSERT_TRUE(run::WritePackageFile(line, PackageFormat::TaobaoAssistant, path.string()));
  EXPECT_EQ(ReadFile(path), run::PackageFileBytes(line, PackageFormat::TaobaoAssistant));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  // A missing parent directory and a path ending in a separator both make the write report false.
  EXPECT_FALSE(run::WritePackageFile(line, PackageFormat::TaobaoAssistant,
                                     (dir / "missing" / "x.csv").string()));
  EXPECT_FALSE(run::WritePackageFile(line, PackageFormat::TaobaoAssistant, dir.string() + "/"));
#ifndef _WIN32
  // A link planted at the package's path (after the run's start checks) is not written through.
  std::filesystem::create_symlink(path, dir / "zarO2.csv");
  // Writing through the link fails, the link stays a link, and its target keeps the earlier bytes.
  EXPECT_FALSE(
      run::WritePackageFile("", PackageFormat::TaobaoAssistant, (dir / "zarO2.csv").string()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "zarO2.csv"));
  EXPECT_EQ(ReadFile(path), run::PackageFileBytes(line, PackageFormat::TaobaoAssistant));
#endif
  std::filesystem::remove_all(dir);
}

}  // namespace
