/*
 * Searches, replaces and strips in GBK text while stepping one character at a time, so a match can
 * start only on a character boundary. Replace and ContainsGbk walk the text with CharLength and
 * try MatchesAt at each boundary; the exported functions only choose exact or case-blind
 * comparison.
 */
#include "run/GbkEdit.h"

#include "base/Text.h"

namespace run {
namespace {

// Length of the character that starts at `pos`: 2 for a lead byte followed by another byte.
std::size_t CharLength(std::string_view text, std::size_t pos) {
  // A lead byte in the last position counts as one byte, so no step passes the end of the text.
  return (base::IsGbkLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2
                                                                                               : 1;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Does `needle` stand at `pos`? Letters of single-byte characters may differ in case when asked;
// double-byte characters always compare exactly.
bool MatchesAt(std::string_view text, std::size_t pos, std::string_view needle, bool ignoreCase) {
  // An empty needle never matches, so ContainsGbk with an empty needle returns false.
  if (needle.empty() || text.size() - pos < needle.size()) return false;
  if (!ignoreCase) return text.compare(pos, needle.size(), needle) == 0;
  std::size_t i = 0;
  while (i < needle.size()) {
    const std::size_t len = CharLength(needle, i);
    if (len == 2) {
      if (text[pos + i] != needle[i] || text[pos + i + 1] != needle[i + 1]) return false;
    } else if (LowerAscii(text[pos + i]) != LowerAscii(needle[i])) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string Replace(std::string_view text, std::string_view from, std::string_view to,
                    bool ignoreCase) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (MatchesAt(text, pos, from, ignoreCase)) {
      out.append(to);
      // Skipping the whole match keeps the replacement from being scanned again and keeps matches
      // from overlapping: replacing "aa" with "b" in "aaa" gives "ba".
      pos += from.size();
      continue;
    }
    const std::size_t len = CharLength(text, pos);
    // Copying the full character moves pos to the next boundary, so its trail byte is never tried
    // as the start of a match.
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

}  // namespace

std::string ReplaceAllGbk(std::string_view text, std::string_view from, std::string_view to) {
  return Replace(text, from, to, false);
}

std::string ReplaceAllGbkNoCase(std::string_view text, std::string_view from, std::string_view to) {
  return Replace(text, from, to, true);
}

bool ContainsGbk(std::string_view text, std::string_view needle) {
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    if (MatchesAt(text, pos, needle, false)) return true;
  }
  return false;
}

std::string RemoveAsciiCharacters(std::string_view text, std::string_view characters) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t len = CharLength(text, pos);
    // Trail bytes of double-byte characters stay, even when they equal one of the listed
    // characters.
    if (len == 1 && characters.find(text[pos]) != std::string_view::npos) {
      ++pos;
      continue;
    }
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

}  // namespace run
