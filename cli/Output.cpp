/*
 * Converts GBK text to UTF-8, takes control characters out and prints it. PrintError keeps the
 * line feeds inside a message. PrintLine and LogLineText drop them, so each line ends in exactly
 * one "\n".
 */
#include "cli/Output.h"

#include <cstdio>

#include "base/CodePage.h"

namespace cli {

std::string WithoutControlCharacters(std::string_view utf8, LineFeeds lineFeeds) {
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // A C0 byte is dropped unless it is a tab, or a line feed kept by kKeep: "a\r\nb" becomes
    // "a\nb" with kKeep and "ab" with kDrop.
    if (byte < 0x20 && byte != '\t' && (byte != '\n' || lineFeeds == LineFeeds::kDrop)) continue;
    if (byte == 0x7F) continue;
    // A C1 character is two bytes, C2 and then 80 to 9F, and both are skipped; a lone C2 at the
    // very end is kept.
    if (byte == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    text += utf8[i];
  }
  return text;
}

void PrintError(const std::string& gbkMessage) {
  const std::string text =
      WithoutControlCharacters(base::GbkToUtf8(gbkMessage), LineFeeds::kKeep) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void PrintLine(const std::string& gbkLine) {
  const std::string text =
      WithoutControlCharacters(base::GbkToUtf8(gbkLine), LineFeeds::kDrop) + "\n";
  // stdout is flushed after each line so that result lines appear as they are printed.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string LogLineText(std::string_view gbkLine) {
  return WithoutControlCharacters(base::GbkToUtf8(gbkLine), LineFeeds::kDrop) + "\n";
}

}  // namespace cli
