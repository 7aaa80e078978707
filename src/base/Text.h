#pragma once
// Text rules shared by link collection, list files and the run. Texts are GBK byte strings;
// positions and lengths count bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// True for a byte that starts a GBK double-byte character (0x81..0xFE).
inline bool IsGbkLeadByte(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

// Removes ASCII spaces and GBK full-width spaces (A1 A1) from both ends; tabs and line breaks stay.
std::string Trim(std::string_view text);

// Every zero byte becomes a space, so a stray NUL cannot cut a fetched page short.
std::string PageTextOf(std::string_view bytes);

// Position of the first occurrence of `needle` in `text` at or after `from`, comparing ASCII
// letters without regard to case and stepping over GBK double-byte characters as units (a match
// never starts on a trail byte). An empty needle is found at `from` when `from` < text.size().
// std::string_view::npos when not found.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// The text between the first `start` and the next `end` after it (see FindNoCase for matching).
// In both markers "#引号" stands for a double quote. Empty when a marker is missing or `end` is
// empty.
std::string ExtractBetween(std::string_view text, std::string_view start, std::string_view end);

// Full-width digits, signs, letters and the full-width space become their ASCII forms.
std::string FullWidthToAscii(std::string_view text);

// The decimal number at the start of the text as atof reads it, after FullWidthToAscii;
// magnitudes of at most 1e-7 count as 0. Hexadecimal, infinity and NaN forms read as 0, and the
// point is "." whatever the process locale.
double NumberOf(std::string_view text);
// The same, read as atoi reads it.
int IntegerOf(std::string_view text);

// Every occurrence of `from` replaced by `to`, exact bytes, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Edits that respect GBK character boundaries: a double-byte character is stepped over as one
// unit, so an ASCII needle never matches its trail byte (trail bytes include "|", "\\" and the
// letters).
// Every occurrence of `from` that starts on a character boundary replaced by `to`, exact bytes.
std::string ReplaceAllGbk(std::string_view text, std::string_view from, std::string_view to);
// The same, comparing ASCII letters without regard to case.
std::string ReplaceAllGbkNoCase(std::string_view text, std::string_view from, std::string_view to);
// True when `needle` occurs in `text` starting on a character boundary, exact bytes.
bool ContainsGbk(std::string_view text, std::string_view needle);
// Every single-byte character that is one of `characters` removed.
std::string RemoveAsciiCharacters(std::string_view text, std::string_view characters);

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);

}  // namespace base
