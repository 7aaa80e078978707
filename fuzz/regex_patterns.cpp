// The program's regular expressions on arbitrary GBK text: the description-picture patterns and
// the Chinese-character pattern through RegexMatcher (with every flag combination), the address
// rewriting built on the latter, and the listing-page patterns through the page recogniser that
// owns them. Checks that matches and groups are consistent with the text they came from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "base/CodePage.h"
#include "collect/ScanTemplates.h"
#include "doc/RegexMatcher.h"
#include "run/Pictures.h"

namespace {

// True when the text is GBK that reads back to the same bytes, so that matches (read as
// characters and written back as GBK) are pieces of it.
bool IsCleanGbk(std::string_view text) {
  return base::Utf8ToGbk(base::GbkToUtf8(text)) == text;
}

void CheckMatcher(std::string_view pattern, std::string_view text, unsigned flags, bool clean) {
  doc::RegexMatcher matcher;
  const bool ignoreCase = (flags & 1) == 0;
  const bool multiline = (flags & 2) == 0;
  const bool global = (flags & 4) == 0;
  FUZZ_CHECK(matcher.Create(pattern, ignoreCase, multiline, global));
  FUZZ_CHECK(matcher.MatchCount() == 0);
  const int count = matcher.Execute(text);
  FUZZ_CHECK(count >= 0);
  FUZZ_CHECK(matcher.MatchCount() == count);
  FUZZ_CHECK(global || count <= 1);
  FUZZ_CHECK(matcher.SubMatchCount() == (count > 0 ? 1 : 0));
  FUZZ_CHECK(matcher.MatchText(0).empty() && matcher.MatchText(count + 1).empty());
  for (int i = 1; i <= count; ++i) {
    const std::string whole = matcher.MatchText(i);
    const std::string group = matcher.SubMatch(i, 1);
    FUZZ_CHECK(!whole.empty());
    FUZZ_CHECK(whole.find(group) != std::string::npos);
    FUZZ_CHECK(matcher.SubMatch(i, 2).empty());
    if (clean) FUZZ_CHECK(text.find(whole) != std::string_view::npos);
  }
  // A copy shares the matches; a new Execute on the copy leaves the original's alone.
  doc::RegexMatcher copy = matcher;
  FUZZ_CHECK(copy.MatchCount() == count);
  copy.Execute("");
  FUZZ_CHECK(matcher.MatchCount() == count);
  const std::string replaced = matcher.Replace(text, "[$1|$&]");
  if (count == 0) FUZZ_CHECK(replaced == base::Utf8ToGbk(base::GbkToUtf8(text)));
}

bool HoldsChineseCharacter(std::string_view gbk) {
  for (char32_t c : base::GbkToUtf32(gbk)) {
    if (c >= 0x4E00 && c <= 0x9FA5) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzsupport::Input input(data, size);
  const std::string_view text = input.Text();
  const bool clean = IsCleanGbk(text);
  const unsigned flags = input.Byte(0);

  for (std::string_view pattern : run::kDescriptionPicturePatterns) {
    CheckMatcher(pattern, text, flags, clean);
  }
  CheckMatcher(run::kChineseCharacterPattern, text, flags >> 3, clean);

  // The download address of a captured picture address has no Chinese character left.
  doc::RegexMatcher cjk;
  const std::string_view captured = input.Piece(1, 2, 64);
  const std::string address = run::DescriptionPictureAddress(captured, cjk);
  if (IsCleanGbk(captured)) FUZZ_CHECK(!HoldsChineseCharacter(address));

  static const collect::PageRecogniser recogniser("http://detail.localhost/offer/");
  const collect::PageRows rows = recogniser.Recognise(text);
  FUZZ_CHECK((rows.layout == collect::PageLayout::kNone) == (rows.linkMatches == 0));
  FUZZ_CHECK(rows.rows.size() <= rows.linkMatches);
  for (const items::ItemRow& row : rows.rows) {
    FUZZ_CHECK(!row.id.empty());
    FUZZ_CHECK(text.find(row.id) != std::string_view::npos);
  }
  return 0;
}
