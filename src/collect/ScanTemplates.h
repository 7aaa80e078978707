#pragma once
// Recognising a listing page: four page layouts, each a link pattern and a price pattern, tried in
// a fixed order; the first layout whose link pattern matches at least once decides the rows.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "items/ItemList.h"

namespace collect {

enum class PageLayout {
  kNone = 0,
  kPlain = 1,       // "普通"
  kWangpu = 2,      // "旺铺"
  kShopStreet = 3,  // "店铺街"
  kNewTmall = 4,    // "新天猫"
};

// The layout's own name, GBK; empty for kNone.
std::string LayoutName(PageLayout layout);

struct PageRows {
  PageLayout layout = PageLayout::kNone;
  std::size_t linkMatches = 0;
  // One row per link match whose ID is not empty, in page order. Prices are paired with links by
  // position only.
  std::vector<items::ItemRow> rows;
};

// Holds its own compiled patterns; one per scanner thread, never shared between threads.
class PageRecogniser {
 public:
  // `marketItemPage`: a marketplace product address up to and including its ID key; the ID of a
  // link is appended to it for every layout but "普通".
  explicit PageRecogniser(std::string marketItemPage);
  ~PageRecogniser();
  PageRecogniser(const PageRecogniser&) = delete;
  PageRecogniser& operator=(const PageRecogniser&) = delete;

  // Never throws: a pattern that gives up on pathological input counts as no match.
  PageRows Recognise(std::string_view pageText) const;

 private:
  struct Patterns;
  std::string marketItemPage_;
  std::unique_ptr<Patterns> patterns_;
};

}  // namespace collect
