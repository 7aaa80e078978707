#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace base {
namespace {

constexpr unsigned char kFullWidthSpaceByte = 0xA1;
// GBK bytes of the five-byte marker "#引号" that stands for a double quote inside markers.
constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Byte length of the character starting at text[i]: 2 for a GBK lead byte followed by a byte,
// else 1.
std::size_t UnitLength(std::string_view text, std::size_t i) {
  return (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// Does `needle` stand at text[at]? With ignoreCase, ASCII letters of single-byte characters
// compare without regard to case; both bytes of a double-byte character always compare exactly.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view needle,
               bool ignoreCase = true) {
  if (text.size() - at < needle.size()) return false;
  if (!ignoreCase) return text.compare(at, needle.size(), needle) == 0;
  std::size_t k = 0;
  while (k < needle.size()) {
    std::size_t unit = UnitLength(needle, k);
    if (unit == 2) {
      if (text[at + k] != needle[k] || text[at + k + 1] != needle[k + 1]) return false;
    } else if (LowerAscii(text[at + k]) != LowerAscii(needle[k])) {
      return false;
    }
    k += unit;
  }
  return true;
}

std::string ReplaceOnBoundaries(std::string_view text, std::string_view from, std::string_view to,
                                bool ignoreCase) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (MatchesAt(text, pos, from, ignoreCase)) {
      out.append(to);
      pos += from.size();
      continue;
    }
    const std::size_t unit = UnitLength(text, pos);
    out.append(text.substr(pos, unit));
    pos += unit;
  }
  return out;
}

// Whether a decimal number ([sign] digits [. digits] [e [sign] digits]) is at least one: its first
// significant digit stands before the point once the exponent has moved it.
bool AtLeastOne(std::string_view number) {
  const std::size_t exponentAt = std::min(number.find_first_of("eE"), number.size());
  const std::string_view mantissa = number.substr(0, exponentAt);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  // Digits before the point, counted from the first significant one (negative: zeros after it).
  long long order = first < point ? static_cast<long long>(point - first)
                                  : -static_cast<long long>(first - point - 1);
  long long exponent = 0;
  for (std::size_t i = exponentAt + 1; i < number.size(); ++i) {
    if (number[i] >= '0' && number[i] <= '9') {
      exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
    }
  }
  if (exponentAt + 1 < number.size() && number[exponentAt + 1] == '-') exponent = -exponent;
  return order + exponent > 0;
}

}  // namespace

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    if (text[begin] == ' ') {
      ++begin;
    } else if (end - begin >= 2 && static_cast<unsigned char>(text[begin]) == kFullWidthSpaceByte &&
               static_cast<unsigned char>(text[begin + 1]) == kFullWidthSpaceByte) {
      begin += 2;
    } else {
      break;
    }
  }
  while (end > begin) {
    if (text[end - 1] == ' ') {
      --end;
    } else if (end - begin >= 2 &&
               static_cast<unsigned char>(text[end - 1]) == kFullWidthSpaceByte &&
               static_cast<unsigned char>(text[end - 2]) == kFullWidthSpaceByte) {
      end -= 2;
    } else {
      break;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

std::string PageTextOf(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  // Walk character by character from the start so that `from` and every candidate are character
  // boundaries.
  std::size_t i = 0;
  while (i < from && i < text.size()) i += UnitLength(text, i);
  for (; i < text.size(); i += UnitLength(text, i)) {
    if (MatchesAt(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

std::string ExtractBetween(std::string_view text, std::string_view start, std::string_view end) {
  const std::string startMarker = ReplaceAll(start, kQuoteMarker, "\"");
  const std::string endMarker = ReplaceAll(end, kQuoteMarker, "\"");
  if (endMarker.empty()) return {};
  std::size_t at = FindNoCase(text, startMarker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = text.substr(at + startMarker.size());
  std::size_t stop = FindNoCase(rest, endMarker);
  if (stop == std::string_view::npos) return {};
  return std::string(rest.substr(0, stop));
}

std::string FullWidthToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t unit = UnitLength(text, i);
    if (unit == 2) {
      auto lead = static_cast<unsigned char>(text[i]);
      auto trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        out.push_back(static_cast<char>(trail - 0x80));  // "！" .. "～" -> "!" .. "~"
      } else if (lead == 0xA1 && trail == 0xA1) {
        out.push_back(' ');
      } else {
        out.append(text.substr(i, 2));
      }
    } else {
      out.push_back(text[i]);
    }
    i += unit;
  }
  return out;
}

double NumberOf(std::string_view text) {
  const std::string ascii = FullWidthToAscii(text);
  // The decimal number at the start: white space, a sign, digits with at most one point, and an
  // exponent only when digits follow its "e". Hexadecimal, infinity and NaN forms are not numbers
  // here, and the point is "." whatever the process locale says.
  auto isDigit = [&](std::size_t i) {
    return i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9';
  };
  std::size_t i = 0;
  while (i < ascii.size() && (ascii[i] == ' ' || (ascii[i] >= '\t' && ascii[i] <= '\r'))) ++i;
  std::string number;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) number += ascii[i++];
  bool digits = false;
  for (; isDigit(i); ++i, digits = true) number += ascii[i];
  if (i < ascii.size() && ascii[i] == '.') {
    number += ascii[i++];
    for (; isDigit(i); ++i, digits = true) number += ascii[i];
  }
  if (!digits) return 0.0;
  if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
    std::size_t at = i + 1;
    if (at < ascii.size() && (ascii[at] == '+' || ascii[at] == '-')) ++at;
    if (isDigit(at)) {
      number += ascii.substr(i, at - i);
      for (i = at; isDigit(i); ++i) number += ascii[i];
    }
  }
  // from_chars reads no leading "+" and leaves the value alone when the number is out of range:
  // such a number is infinite when it is too large and zero when it is too small.
  const std::size_t start = number[0] == '+' ? 1 : 0;
  double value = 0.0;
  const auto read = std::from_chars(number.data() + start, number.data() + number.size(), value);
  if (read.ec == std::errc::result_out_of_range && AtLeastOne(number)) {
    value = number[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (std::fabs(value) <= 1e-7) return 0.0;
  return value;
}

int IntegerOf(std::string_view text) {
  const std::string ascii = FullWidthToAscii(text);
  errno = 0;
  long value = std::strtol(ascii.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string ReplaceAllGbk(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceOnBoundaries(text, from, to, false);
}

std::string ReplaceAllGbkNoCase(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceOnBoundaries(text, from, to, true);
}

bool ContainsGbk(std::string_view text, std::string_view needle) {
  for (std::size_t pos = 0; pos < text.size(); pos += UnitLength(text, pos)) {
    if (MatchesAt(text, pos, needle, false)) return true;
  }
  return false;
}

std::string RemoveAsciiCharacters(std::string_view text, std::string_view characters) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t unit = UnitLength(text, pos);
    if (unit == 2 || characters.find(text[pos]) == std::string_view::npos) {
      out.append(text.substr(pos, unit));
    }
    pos += unit;
  }
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace base
