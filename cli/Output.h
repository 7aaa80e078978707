#pragma once
// What the command line prints: messages on stderr, result lines and the log lines of collect and
// run on stdout, all as UTF-8. Their text may come from outside (product titles from the
// marketplace or a list file, a gateway's error text), so control characters are taken out before
// it is printed: an escape sequence in a title never reaches the terminal.

#include <string>
#include <string_view>

namespace cli {

// Whether "\n" stays: between the lines of a message it does; in what is one line it does not.
enum class LineFeeds { kKeep, kDrop };

// `utf8` without control characters: C0 (0x00-0x1F) except the tab (and the line feed with
// LineFeeds::kKeep), DEL (0x7F) and C1 (U+0080-U+009F, the two-byte sequences C2 80 to C2 9F). A
// "\r" goes with the rest, so "\r\n" becomes "\n" where line feeds are kept. Every other byte
// stays as it is.
std::string WithoutControlCharacters(std::string_view utf8, LineFeeds lineFeeds);

// A message (GBK, may hold "\n" between its lines) and a line end on stderr.
void PrintError(const std::string& gbkMessage);
// One line (GBK) and a line end on stdout, flushed.
void PrintLine(const std::string& gbkLine);
// A log line (GBK, with or without its own "\r\n") as printed: UTF-8, ending in a single "\n".
std::string LogLineText(std::string_view gbkLine);

}  // namespace cli
