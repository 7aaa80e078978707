// The GBK text rules and code-page conversions on arbitrary bytes: Trim, PageTextOf, FindNoCase,
// ExtractBetween (with the program's own markers and markers cut from the input), the number
// readers, the replacement helpers and every conversion. Checks the properties the callers rely
// on: results are pieces of their input, replacements of a text by itself change nothing, and the
// conversions agree with one another.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "base/CodePage.h"
#include "base/Text.h"

namespace {

// The start and end markers the collection code searches pages and addresses with (GBK).
struct Markers {
  std::string start;
  std::string end;
};
// Built once on first call and returned by reference. The entry point picks one pair by input byte
// 0 modulo the list size, so each of the thirteen pairs can be reached. The second pair has an
// empty start marker, so ExtractBetween is also driven with nothing to find at the front.
const std::vector<Markers>& ProgramMarkers() {
  static const std::vector<Markers> markers = {
      {"offer/", ".html"},
      {"", "&"},
      {"<em class=\"page-count\">", base::Gbk("</em>页")},
      {"<b class=\"ui-page-s-len\">", "</b>"},
      {base::Gbk("共搜索到<em>"), base::Gbk("</span></em>个符合条件的产品")},
      {"&scid=", "&"},
      {"&catId=", "&"},
      {"category-", "."},
      {"offer_id:\"", "\","},
      {"<title>", "</title>"},
      {"http://", "/"},
      {"offer-count\">", base::Gbk("</em>条")},
      {base::Gbk("#引号"), base::Gbk("#引号")},
  };
  return markers;
}

// Checks only the byte structure. The lead byte fixes the length (0xxxxxxx one byte, 110xxxxx two,
// 1110xxxx three, 11110xxx four), and each following byte must be 10xxxxxx. Example: E4 B8 AD has
// 0xE4 >> 4 == 0xE, so its length is 3, and both trail bytes pass the 0xC0 mask test.
bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    // A lead byte of 10xxxxxx or 11111xxx gives length 0. A sequence cut off by the end of the
    // text also fails.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Only the space character is tested at the ends, so the check holds whatever else Trim removes.
void CheckTrim(std::string_view text) {
  const std::string trimmed = base::Trim(text);
  FUZZ_CHECK(text.find(trimmed) != std::string_view::npos);
  FUZZ_CHECK(base::Trim(trimmed) == trimmed);
  FUZZ_CHECK(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '));
}

// `from` may lie past the end of a short text. Only a found position is checked: the needle must
// fit inside the text at or after `from`, and match there once ASCII case is folded on both sides.
void CheckSearch(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t at = base::FindNoCase(text, needle, from);
  if (at == std::string_view::npos) return;
  FUZZ_CHECK(at >= from);
  FUZZ_CHECK(at < text.size());
  FUZZ_CHECK(at + needle.size() <= text.size());
  FUZZ_CHECK(base::ToLowerAscii(text.substr(at, needle.size())) == base::ToLowerAscii(needle));
}

// Replacing a needle by itself must change nothing through either replacer. An empty needle must
// also leave the text alone when the replacement is "x", and it stops the checks there.
void CheckReplacements(std::string_view text, std::string_view needle) {
  FUZZ_CHECK(base::ReplaceAll(text, needle, needle) == text);
  FUZZ_CHECK(base::ReplaceAllGbk(text, needle, needle) == text);
  if (needle.empty()) {
    FUZZ_CHECK(base::ReplaceAllGbk(text, needle, "x") == text);
    FUZZ_CHECK(base::ReplaceAllGbkNoCase(text, needle, "x") == text);
    return;
  }
  // Removing every GBK occurrence shortens the text exactly when ContainsGbk finds one. Removing
  // without regard to case may only take out more.
  const std::string removed = base::ReplaceAllGbk(text, needle, "");
  FUZZ_CHECK(base::ContainsGbk(text, needle) == (removed.size() < text.size()));
  FUZZ_CHECK(base::ReplaceAllGbkNoCase(text, needle, "").size() <= removed.size());
  // A needle the plain byte search cannot find is not found by the GBK test either.
  if (text.find(needle) == std::string_view::npos) {
    FUZZ_CHECK(base::ReplaceAll(text, needle, "x") == text);
    FUZZ_CHECK(!base::ContainsGbk(text, needle));
  }
  const std::string stripped = base::RemoveAsciiCharacters(text, needle);
  FUZZ_CHECK(stripped.size() <= text.size());
}

void CheckConversions(std::string_view gbk) {
  const std::string utf8 = base::GbkToUtf8(gbk);
  FUZZ_CHECK(IsValidUtf8(utf8));
  // What was read once reads the same after a round through GBK.
  FUZZ_CHECK(base::GbkToUtf8(base::Utf8ToGbk(utf8)) == utf8);
  // UTF-16LE output is whole two-byte units. It must agree with converting the UTF-8 form, and it
  // must survive a round through GBK unchanged.
  const std::string utf16 = base::GbkToUtf16Le(gbk);
  FUZZ_CHECK(utf16.size() % 2 == 0);
  FUZZ_CHECK(base::Utf8ToUtf16Le(utf8) == utf16);
  FUZZ_CHECK(base::GbkToUtf16Le(base::Utf16LeToGbk(utf16)) == utf16);
  const std::u32string utf32 = base::GbkToUtf32(gbk);
  // Both routes back to GBK must agree on which characters GBK can hold.
  FUZZ_CHECK(base::Utf32ToGbk(utf32) == base::Utf8ToGbk(utf8));

  // The same bytes read as the other encodings must not break anything either.
  (void)base::Utf8ToGbk(gbk);
  (void)base::Utf8ToUtf16Le(gbk);
  (void)base::Utf16LeToGbk(gbk);
  // Packs each full group of four bytes, little-endian, into one value and drops any leftover
  // bytes. Example: 41 00 00 00 gives U+0041. The top byte is widened to 32 bits before the shift
  // by 24, so it never shifts into the sign bit of int.
  std::u32string wide;
  for (std::size_t i = 0; i + 4 <= gbk.size(); i += 4) {
    wide.push_back(static_cast<char32_t>(
        static_cast<unsigned char>(gbk[i]) | static_cast<unsigned char>(gbk[i + 1]) << 8 |
        static_cast<unsigned char>(gbk[i + 2]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(gbk[i + 3])) << 24));
  }
  (void)base::Utf32ToGbk(wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzsupport::Input input(data, size);
  const std::string_view text = input.Text();

  CheckTrim(text);

  // PageTextOf must keep the length, leave no NUL, and keep every other byte where it was.
  const std::string page = base::PageTextOf(text);
  FUZZ_CHECK(page.size() == text.size());
  FUZZ_CHECK(page.find('\0') == std::string::npos);
  for (std::size_t i = 0; i < text.size(); ++i) FUZZ_CHECK(text[i] == '\0' || page[i] == text[i]);

  const std::string_view needle = input.Piece(1, 2, 8);
  // The first search starts at a fraction of the text chosen by byte 3: a value of 128 on a
  // 100-byte text starts at 128 * 100 / 256 = 50. The second starts at the raw byte value, which
  // can pass the end.
  CheckSearch(text, needle, input.Byte(3) * text.size() / 256);
  CheckSearch(text, needle, input.Byte(4));
  CheckReplacements(text, needle);
  CheckReplacements(text, input.Piece(5, 6, 3));

  const Markers& marker = ProgramMarkers()[input.Byte(0) % ProgramMarkers().size()];
  // Cut from the NUL-free page text, so that find() on the page can locate the result.
  const std::string between = base::ExtractBetween(page, marker.start, marker.end);
  FUZZ_CHECK(page.find(between) != std::string::npos);
  CheckTrim(between);
  // With markers taken from the input, an empty result means no match. Any other result must occur
  // in the text.
  const std::string cut = base::ExtractBetween(text, input.Piece(7, 8, 6), input.Piece(9, 10, 6));
  FUZZ_CHECK(cut.empty() || text.find(cut) != std::string_view::npos);

  // FullWidthToAscii never lengthens and applies only once. Both number readers must read
  // full-width and ASCII forms alike, and NumberOf must never give NaN.
  const std::string ascii = base::FullWidthToAscii(text);
  FUZZ_CHECK(ascii.size() <= text.size());
  FUZZ_CHECK(base::FullWidthToAscii(ascii) == ascii);
  FUZZ_CHECK(!std::isnan(base::NumberOf(text)));
  FUZZ_CHECK(base::NumberOf(text) == base::NumberOf(ascii));
  FUZZ_CHECK(base::IntegerOf(text) == base::IntegerOf(ascii));
  FUZZ_CHECK(base::ToLowerAscii(text).size() == text.size());
  FUZZ_CHECK(base::ToUpperAscii(text).size() == text.size());
  FUZZ_CHECK(base::StartsWith(text, needle) == (text.substr(0, needle.size()) == needle));

  CheckConversions(text);
  return 0;
}
