#include "collect/ScanTemplates.h"

#include <array>
#include <exception>
#include <locale>

#include <boost/regex.hpp>

#include "base/CodePage.h"
#include "base/Text.h"

namespace collect {
namespace {

struct TemplateText {
  PageLayout layout;
  const char* linkPattern;
  const char* pricePattern;  // UTF-8 in the source; compiled as GBK bytes
};

// The patterns are searched over the page's GBK bytes; their only non-ASCII text ("元") is
// compiled as its GBK bytes.
constexpr std::array<TemplateText, 4> kTemplates = {{
    {PageLayout::kPlain,
     "<div class=\"image\">\n\t<a href=\"(.*?)\" title=\"(.*?)\" target=\"_blank\">\n\t\t<",
     "\">&yen;</span>\n        \t<em>(.*?)</em>"},
    {PageLayout::kWangpu, "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
    {PageLayout::kShopStreet, "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
     "<strong>(.*?) 元</strong>"},
    {PageLayout::kNewTmall,
     "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
}};

// Byte patterns over GBK text with the C++ locale's character rules on both systems (the Windows
// default would read the bytes in the user's code page).
using ByteRegex = boost::basic_regex<char, boost::cpp_regex_traits<char>>;

ByteRegex Compile(const char* utf8Pattern) {
  ByteRegex pattern;
  pattern.imbue(std::locale::classic());  // letter case of ASCII only, whatever the process locale
  pattern.assign(base::Gbk(utf8Pattern), ByteRegex::perl | ByteRegex::icase | ByteRegex::mod_s);
  return pattern;
}

using Match = boost::match_results<std::string_view::const_iterator>;

// Every non-overlapping match from the start of the text to its end, in order. A search that gives
// up (too complex for the engine) counts as no match at all.
std::vector<Match> AllMatches(const ByteRegex& pattern, std::string_view text) {
  std::vector<Match> matches;
  try {
    boost::regex_iterator<std::string_view::const_iterator, char, boost::cpp_regex_traits<char>> it(
        text.begin(), text.end(), pattern);
    for (decltype(it) end; it != end; ++it) matches.push_back(*it);
  } catch (const std::exception&) {
    matches.clear();
  }
  return matches;
}

std::string Submatch(const Match& match, int number) {
  return match[number].matched ? std::string(match[number].first, match[number].second)
                               : std::string();
}

}  // namespace

std::string LayoutName(PageLayout layout) {
  switch (layout) {
    case PageLayout::kPlain:
      return base::Gbk("普通");
    case PageLayout::kWangpu:
      return base::Gbk("旺铺");
    case PageLayout::kShopStreet:
      return base::Gbk("店铺街");
    case PageLayout::kNewTmall:
      return base::Gbk("新天猫");
    case PageLayout::kNone:
      break;
  }
  return {};
}

struct PageRecogniser::Patterns {
  std::array<ByteRegex, 4> links;
  std::array<ByteRegex, 4> prices;
};

PageRecogniser::PageRecogniser(std::string marketItemPage)
    : marketItemPage_(std::move(marketItemPage)), patterns_(std::make_unique<Patterns>()) {
  for (std::size_t i = 0; i < kTemplates.size(); ++i) {
    patterns_->links[i] = Compile(kTemplates[i].linkPattern);
    patterns_->prices[i] = Compile(kTemplates[i].pricePattern);
  }
}

PageRecogniser::~PageRecogniser() = default;

PageRows PageRecogniser::Recognise(std::string_view pageText) const {
  PageRows result;
  for (std::size_t t = 0; t < kTemplates.size(); ++t) {
    const std::vector<Match> links = AllMatches(patterns_->links[t], pageText);
    if (links.empty()) continue;
    const std::vector<Match> prices = AllMatches(patterns_->prices[t], pageText);
    const PageLayout layout = kTemplates[t].layout;
    result.layout = layout;
    result.linkMatches = links.size();

    for (std::size_t i = 0; i < links.size(); ++i) {
      const std::string first = Submatch(links[i], 1);
      const std::string second = Submatch(links[i], 2);
      items::ItemRow row;
      switch (layout) {
        case PageLayout::kPlain:
          row.id = base::ExtractBetween(first, "offer/", ".html");
          row.name = second;
          row.address = first;
          break;
        case PageLayout::kWangpu:
          row.id = first;
          row.name = second;
          break;
        case PageLayout::kShopStreet:
          row.id = second;
          row.name = first;
          break;
        case PageLayout::kNewTmall:
          // The ID ends at the first "&"; a link without one gives no ID.
          row.id = base::ExtractBetween(first, "", "&");
          row.name = second;
          break;
        case PageLayout::kNone:
          break;
      }
      if (layout != PageLayout::kPlain) row.address = marketItemPage_ + row.id;
      if (i < prices.size()) row.price = Submatch(prices[i], 1);
      if (!row.id.empty()) result.rows.push_back(std::move(row));
    }
    break;
  }
  return result;
}

}  // namespace collect
