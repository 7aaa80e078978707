#pragma once
// Edits of GBK text that respect character boundaries: a double-byte character is stepped over as
// one unit, so an ASCII needle never matches its trail byte (GBK trail bytes include "|", "\\" and
// the letters).

#include <string>
#include <string_view>

namespace run {

// Every occurrence of `from` that starts on a character boundary replaced by `to`, exact bytes.
std::string ReplaceAllGbk(std::string_view text, std::string_view from, std::string_view to);
// The same, comparing ASCII letters without regard to case.
std::string ReplaceAllGbkNoCase(std::string_view text, std::string_view from, std::string_view to);
// True when `needle` occurs in `text` starting on a character boundary, exact bytes.
bool ContainsGbk(std::string_view text, std::string_view needle);
// Every single-byte character that is one of `characters` removed.
std::string RemoveAsciiCharacters(std::string_view text, std::string_view characters);

}  // namespace run
