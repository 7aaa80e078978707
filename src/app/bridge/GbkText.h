#pragma once
// The core speaks GBK; Qt speaks UTF-16. Every text crosses between them here.

#include <QString>
#include <string>
#include <string_view>

namespace app {

// A GBK text of the core as a QString.
QString FromGbk(std::string_view gbk);
// A QString as the core's GBK text; characters GBK lacks become "?".
std::string ToGbk(const QString& text);
// A log line of the core ("...\r\n") without its line end, as a QString.
QString LogLineText(std::string_view gbkLine);

}  // namespace app
