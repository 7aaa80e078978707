// The price and title rules in the options file: written and read back in a section of their own,
// a file without them keeps its bytes while they are the defaults, and values written by hand
// that are not numbers leave the price rule off.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/CodePage.h"
#include "desktop/IniFile.h"
#include "desktop/Settings.h"
#include "support/TempDir.h"

namespace desktop {
namespace {

TEST(PackageRulesSettingsTest, WrittenAndReadBack) {
  testsupport::TempDir dir;
  const std::string path = dir.File("options.ini");
  testsupport::WriteBytes(path, "[SAVE]\r\ntype=5\r\n");
  run::PackageRules rules;
  rules.price = {true, 13000, -250, run::PriceEnding::k90};
  rules.title.enabled = true;
  rules.title.replacements[0] = {base::Gbk("韩版"), base::Gbk(" 欧美 ")};
  rules.title.replacements[9] = {"a", ""};
  rules.title.prefix = base::Gbk("【包邮】 ");
  rules.title.suffix = " x";
  ASSERT_TRUE(WritePackageRules(path, rules));
  EXPECT_EQ(ReadPackageRules(IniDocument::Read(path)), rules);
  EXPECT_EQ(ReadIniValue(path, "SAVE", "type"), "5");
  EXPECT_EQ(ReadIniValue(path, "PACKAGE_RULES", "price_factor"), "1.3000");

  // Load hands them to the settings the run reads.
  PlainSettingsForm form;
  Settings settings;
  LoadSettings(path, form, settings);
  EXPECT_EQ(*settings.Rules(), rules);

  // Turned off again: the section stays, saying so.
  ASSERT_TRUE(WritePackageRules(path, run::PackageRules()));
  EXPECT_EQ(ReadPackageRules(IniDocument::Read(path)), run::PackageRules());
}

TEST(PackageRulesSettingsTest, AFileWithoutRulesKeepsItsBytes) {
  testsupport::TempDir dir;
  const std::string path = dir.File("options.ini");
  const std::string bytes = base::Gbk("[DL_PIC]\r\ndownload=真\r\n[SAVE]\r\ntype=4\r\n");
  testsupport::WriteBytes(path, bytes);
  ASSERT_TRUE(WritePackageRules(path, run::PackageRules()));
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
  ASSERT_TRUE(WritePackageRules(dir.File("none.ini"), run::PackageRules()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));
}

TEST(PackageRulesSettingsTest, ValuesWrittenByHand) {
  const struct {
    std::string section;
    bool priceOn;
    std::int64_t factor;
    std::int64_t addition;
    run::PriceEnding ending;
  } cases[] = {
      {"", false, 10000, 0, run::PriceEnding::kNone},
      {"price_on=真\r\nprice_factor=2\r\nprice_add=5\r\nprice_ending=99\r\n", true, 20000, 500,
       run::PriceEnding::k99},
      {"price_on=真\r\nprice_factor=abc\r\n", false, 10000, 0, run::PriceEnding::kNone},
      {"price_on=真\r\nprice_factor=0\r\n", false, 10000, 0, run::PriceEnding::kNone},
      {"price_on=真\r\nprice_add=1.234\r\n", false, 10000, 0, run::PriceEnding::kNone},
      {"price_on=1\r\nprice_ending=95\r\n", false, 10000, 0, run::PriceEnding::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    const run::PackageRules rules =
        ReadPackageRules(IniDocument(base::Gbk("[PACKAGE_RULES]\r\n" + c.section)));
    EXPECT_EQ(rules.price.enabled, c.priceOn);
    EXPECT_EQ(rules.price.factorE4, c.factor);
    EXPECT_EQ(rules.price.additionCents, c.addition);
    EXPECT_EQ(rules.price.ending, c.ending);
    EXPECT_FALSE(rules.title.enabled);
  }
}

}  // namespace
}  // namespace desktop
