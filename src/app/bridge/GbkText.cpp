/*
 * Both directions pass through UTF-8: base's code-page functions convert between GBK and UTF-8,
 * and Qt converts between UTF-8 and UTF-16.
 */
#include "app/bridge/GbkText.h"

#include "base/CodePage.h"

namespace app {

QString FromGbk(std::string_view gbk) {
  const std::string utf8 = base::GbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return base::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString LogLineText(std::string_view gbkLine) {
  // Strips every trailing CR or LF, so "a\r\n" and "a\n\n" both become "a".
  while (!gbkLine.empty() && (gbkLine.back() == '\n' || gbkLine.back() == '\r')) {
    gbkLine.remove_suffix(1);
  }
  return FromGbk(gbkLine);
}

}  // namespace app
