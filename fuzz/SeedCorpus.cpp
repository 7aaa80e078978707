// quillark-fuzz-seeds OUTDIR: writes seed inputs for every fuzz harness into OUTDIR/<harness>/,
// taken from what the sandbox serves (gateway answers, listing and product pages, descriptions)
// and from list files as the program writes them. scripts/fuzz seeds a fresh corpus with it; the
// small committed corpora under fuzz/corpus/ were started the same way.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "items/ItemList.h"
#include "items/ListFile.h"
#include "sandbox/Catalogue.h"
#include "sandbox/Pages.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using sandbox::Catalogue;
using sandbox::Offer;

constexpr std::string_view kHost = "127.0.0.1:8964";

class Writer {
 public:
  explicit Writer(fs::path root) : root_(std::move(root)) {}
  void Add(const std::string& harness, const std::string& name, const std::string& bytes) {
    const fs::path folder = root_ / harness;
    fs::create_directories(folder);
    std::ofstream(folder / ("seed-" + name), std::ios::binary) << bytes;
    ++count_;
  }
  int Count() const { return count_; }

 private:
  fs::path root_;
  int count_ = 0;
};

std::vector<const Offer*> SeedOffers(const Catalogue& catalogue) {
  std::vector<const Offer*> offers;
  for (const std::string& id : catalogue.specialOfferIds) offers.push_back(catalogue.FindOffer(id));
  // Two generated offers of each shop.
  for (const sandbox::Shop& shop : catalogue.shops) {
    for (std::size_t i = 0; i < 2 && i < shop.listing.offers.size(); ++i)
      offers.push_back(&catalogue.offers[shop.listing.offers[i]]);
  }
  return offers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillark-fuzz-seeds OUTDIR\n");
    return 2;
  }
  const Catalogue& catalogue = sandbox::TheCatalogue();
  Writer out(argv[1]);

  // Gateway answers: whole, cut off, refused, and the key list.
  for (const Offer* offer : SeedOffers(catalogue)) {
    const std::string answer = sandbox::OfferAnswer(*offer, kHost);
    out.Add("offer_answer", offer->offerId, answer);
    out.Add("xml_tree", offer->offerId, answer);
    const std::string details = base::Utf8ToGbk(sandbox::DetailsAnswerText(*offer, kHost));
    out.Add("description", offer->offerId, details);
    out.Add("description", offer->offerId + "-subject", base::Utf8ToGbk(offer->subject));
    out.Add("regex_patterns", offer->offerId + "-details",
            base::Utf8ToGbk(sandbox::DetailsHtml(*offer, kHost)));
    out.Add("text_rules", offer->offerId + "-product",
            base::Utf8ToGbk(sandbox::ProductPage(*offer)));
  }
  const Offer& rich = *catalogue.FindOffer(sandbox::kOfferRichDescription);
  out.Add("offer_answer", "truncated", sandbox::TruncatedAnswer(sandbox::OfferAnswer(rich, kHost)));
  out.Add("xml_tree", "truncated", sandbox::TruncatedAnswer(sandbox::OfferAnswer(rich, kHost)));
  out.Add("offer_answer", "refused", sandbox::ErrorAnswer("401", "App key is not allowed: x"));
  out.Add("xml_tree", "refused", sandbox::ErrorAnswer("402", "Request signature is invalid"));
  out.Add("xml_tree", "key-list", sandbox::KeyListDocument(catalogue, false));
  for (const sandbox::PriceRange& range :
       catalogue.FindOffer(sandbox::kOfferOddRanges)->priceRanges)
    out.Add("description", "range-" + range.price, base::Utf8ToGbk(range.range));

  // Listing pages: the first page of every shop and category list (GBK, as served).
  for (const sandbox::Shop& shop : catalogue.shops) {
    const std::string page =
        base::Utf8ToGbk(sandbox::ListingPage(catalogue, shop.listing, 1, "8964"));
    out.Add("regex_patterns", shop.host, page);
    out.Add("text_rules", shop.host, page);
  }
  for (std::size_t i = 0; i < catalogue.lists.size(); ++i) {
    const std::string page =
        base::Utf8ToGbk(sandbox::ListingPage(catalogue, catalogue.lists[i].listing, 1, "8964"));
    out.Add("regex_patterns", "list-" + std::to_string(i), page);
    out.Add("text_rules", "list-" + std::to_string(i), page);
  }

  // List files as an export writes them, and with the lines an import skips.
  for (const sandbox::Shop& shop : catalogue.shops) {
    std::vector<items::ItemRow> rows;
    for (std::size_t i = 0; i < 6 && i < shop.listing.offers.size(); ++i) {
      const Offer& offer = catalogue.offers[shop.listing.offers[i]];
      rows.push_back({base::Utf8ToGbk(offer.listTitle), offer.listPrice,
                      "http://detail.localhost/offer/" + offer.offerId + ".html", offer.offerId});
    }
    out.Add("list_file", shop.host, items::ListFileText(rows));
  }
  out.Add(
      "list_file", "odd-lines",
      base::Utf8ToGbk("  标题||1||2.00||http://a/\r\n只有两格||1\r\n\r\n空价格||2||||http://b/\n"
                      "末尾||3||4||\r\n||||||\r\n零"s +
                      std::string("\0", 1) + "字节||4||5||x\x1A||5||6||y\r\n"));

  // Short texts the text rules meet: numbers, full-width forms, spaces and markers.
  const char* const texts[] = {
      "１２３．５元",
      "  　价格：１，２００　 ",
      "-1.5e3abc",
      "0x1F",
      "inf",
      "nan",
      "1e-8",
      "99999999999999999999",
      "<em class=\"page-count\">12</em>页",
      "共搜索到<em>45</span></em>个符合条件的产品",
      "offer-count\">230</em>条",
      "http://shop1.localhost:8964/page/offerlist.htm?pageNum=2",
      "&scid=1001&catId=2002&",
      "#引号",
  };
  int n = 0;
  for (const char* text : texts)
    out.Add("text_rules", "text-" + std::to_string(n++), base::Utf8ToGbk(text));

  std::printf("%d seed files written to %s\n", out.Count(), argv[1]);
  return 0;
}
