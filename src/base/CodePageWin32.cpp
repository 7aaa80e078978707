#include <windows.h>

#include <string>

#include "base/CodePage.h"
#include "base/CodePageWin32.h"

// Code page 936 through the Windows conversion functions; UTF-8, UTF-16 and UTF-32 are read and
// written here directly. Unreadable input becomes "?" and the reading steps over one unit of the
// source encoding (a byte, or two bytes of UTF-16LE); a character that code page 936 lacks becomes
// one "?". The Linux build (iconv) follows the same rules, so both give the same bytes wherever the
// two code-page tables agree.

namespace base {
namespace {

constexpr UINT kGbk = 936;

// One decoded character, or -1 for input that cannot be read.
constexpr char32_t kUnreadable = 0xFFFFFFFF;

bool IsScalar(char32_t c) {
  return c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. `length` receives the
// bytes read (1 for an unreadable sequence).
char32_t ReadUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  length = 1;
  if (first < 0x80) return first;
  std::size_t need = 0;
  char32_t c = 0;
  char32_t least = 0;
  if ((first & 0xE0) == 0xC0) {
    need = 1, c = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    need = 2, c = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    need = 3, c = first & 0x07, least = 0x10000;
  } else {
    return kUnreadable;
  }
  if (need >= text.size() - at) return kUnreadable;
  for (std::size_t i = 1; i <= need; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return kUnreadable;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < least || !IsScalar(c)) return kUnreadable;
  length = need + 1;
  return c;
}

std::wstring Utf8ToWideText(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const char32_t c = ReadUtf8(utf8, i, length);
    AppendUtf16(out, c == kUnreadable ? U'?' : c);
    i += length;
  }
  return out;
}

// The character at wide[i] (a surrogate pair counts as one, and `i` steps past it); an unpaired
// surrogate reads as "?".
char32_t ReadUtf16(std::wstring_view wide, std::size_t& i) {
  char32_t c = static_cast<char16_t>(wide[i++]);
  if (c >= 0xD800 && c <= 0xDBFF && i < wide.size() && wide[i] >= 0xDC00 && wide[i] <= 0xDFFF) {
    return 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[i++]) - 0xDC00);
  }
  return c >= 0xD800 && c <= 0xDFFF ? U'?' : c;
}

// UTF-16 code units to UTF-8; an unpaired surrogate becomes "?".
std::string WideToUtf8Text(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size();) AppendUtf8(out, ReadUtf16(wide, i));
  return out;
}

// One GBK character (one or two bytes) through the code page, or an empty result.
std::wstring DecodeOne(const char* bytes, int size) {
  wchar_t unit[2];
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, size, unit, 2);
  return n > 0 ? std::wstring(unit, n) : std::wstring();
}

std::wstring GbkToWideText(std::string_view gbk) {
  if (gbk.empty()) return {};
  // Well-formed text (the usual case) in one call.
  const int size = static_cast<int>(gbk.size());
  const int units = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
  if (units > 0) {
    std::wstring out(units, L'\0');
    MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, out.data(), units);
    return out;
  }
  // Otherwise character by character: a pair the code page cannot read gives "?" for its first
  // byte, and the second byte is read again on its own.
  std::wstring out;
  out.reserve(gbk.size());
  for (std::size_t i = 0; i < gbk.size();) {
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    if (i + 1 < gbk.size()) {
      const std::wstring pair = DecodeOne(gbk.data() + i, 2);
      if (!pair.empty()) {
        out += pair;
        i += 2;
        continue;
      }
    }
    const std::wstring single = DecodeOne(gbk.data() + i, 1);
    out += single.empty() ? std::wstring(L"?") : single;
    ++i;
  }
  return out;
}

// One character of `wide` (one code unit, or a surrogate pair) in code page 936; "?" when the
// code page lacks it.
std::string EncodeOne(const wchar_t* units, int count) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes,
                                    "?", &usedDefault);
  if (n <= 0 || usedDefault) return "?";
  return std::string(bytes, n);
}

std::string WideToGbkText(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int bytes = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                        "?", &usedDefault);
  if (bytes > 0 && !usedDefault) {
    std::string out(bytes, '\0');
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), bytes, "?",
                        nullptr);
    return out;
  }
  std::string out;
  out.reserve(wide.size() * 2);
  for (std::size_t i = 0; i < wide.size();) {
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                      wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    const int count = pair ? 2 : 1;
    out += EncodeOne(wide.data() + i, count);
    i += count;
  }
  return out;
}

std::string WideToUtf16LeBytes(std::wstring_view wide) {
  std::string out(wide.size() * 2, '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<char16_t>(wide[i]);
    out[2 * i] = static_cast<char>(unit & 0xFF);
    out[2 * i + 1] = static_cast<char>(unit >> 8);
  }
  return out;
}

// UTF-16LE bytes as code units; an unpaired surrogate or a lone last byte becomes "?".
std::wstring Utf16LeBytesToWide(std::string_view bytes) {
  std::wstring units;
  units.reserve(bytes.size() / 2 + 1);
  const auto unitAt = [&](std::size_t i) {
    return static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (std::size_t i = 0; i < bytes.size();) {
    if (i + 1 >= bytes.size()) {
      units += L'?';
      break;
    }
    const wchar_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const wchar_t next = unitAt(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        units += unit;
        units += next;
        i += 4;
        continue;
      }
    }
    units += (unit >= 0xD800 && unit <= 0xDFFF) ? L'?' : unit;
    i += 2;
  }
  return units;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  return WideToUtf8Text(GbkToWideText(gbk));
}
std::string Utf8ToGbk(std::string_view utf8) {
  return WideToGbkText(Utf8ToWideText(utf8));
}
std::string GbkToUtf16Le(std::string_view gbk) {
  return WideToUtf16LeBytes(GbkToWideText(gbk));
}
std::string Utf16LeToGbk(std::string_view utf16le) {
  return WideToGbkText(Utf16LeBytesToWide(utf16le));
}
std::string Utf8ToUtf16Le(std::string_view utf8) {
  return WideToUtf16LeBytes(Utf8ToWideText(utf8));
}

std::u32string GbkToUtf32(std::string_view gbk) {
  const std::wstring wide = GbkToWideText(gbk);
  std::u32string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size();) out += ReadUtf16(wide, i);
  return out;
}

std::string Utf32ToGbk(std::u32string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char32_t c : text) AppendUtf16(wide, IsScalar(c) ? c : U'?');
  return WideToGbkText(wide);
}

std::wstring Utf8ToWide(std::string_view utf8) {
  return Utf8ToWideText(utf8);
}
std::string WideToUtf8(std::wstring_view wide) {
  return WideToUtf8Text(wide);
}

}  // namespace base
