#pragma once
// The Windows side of CodePage.h, for the other Windows files: UTF-16 text for the system's
// wide-character calls (file names, the console, the environment) and back. Unreadable UTF-8
// and unpaired surrogates become "?".

#include <string>
#include <string_view>

namespace base {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace base
