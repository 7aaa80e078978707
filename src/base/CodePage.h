#pragma once
// Code-page conversion at the edges of the system. Text inside the core is GBK (CP936) bytes held
// in std::string; these helpers turn it into UTF-8 (terminal, file names, Qt), UTF-16LE (the
// Business Assistant package) or UTF-32 (regular expressions over characters) and back. Code page
// 936 comes from iconv on Linux and from the system's own conversion functions on Windows.
// None of them throws: bytes that cannot be read are skipped and characters the target code page
// lacks become "?".

#include <string>
#include <string_view>

namespace base {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// UTF-16LE as raw bytes (two per code unit), without a byte-order mark.
std::string GbkToUtf16Le(std::string_view gbk);
std::string Utf16LeToGbk(std::string_view utf16le);
std::string Utf8ToUtf16Le(std::string_view utf8);

std::u32string GbkToUtf32(std::string_view gbk);
std::string Utf32ToGbk(std::u32string_view text);

// GBK text of a literal written in the (UTF-8) source, such as a log message.
inline std::string Gbk(std::string_view utf8) {
  return Utf8ToGbk(utf8);
}

}  // namespace base
