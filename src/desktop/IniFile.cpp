/*
 * Reads INI values through IniDocument, which keeps the bytes and their line spans and scans them
 * on each lookup. WriteIniValue splits the file into lines, each keeping its own terminator, then
 * finds the key or a place for it and joins the lines back, so untouched lines keep their bytes.
 * Reading and writing share SectionOf, EntryOf and SameName, so both agree on which line holds a
 * key and both honour only the first section of a name.
 */
#include "desktop/IniFile.h"

#include <fstream>
#include <optional>
#include <vector>

#include "base/FileWrite.h"
#include "base/Files.h"
#include "base/Text.h"

namespace desktop {
namespace {

// Keeping each line's terminator lets a file with "\n" endings be rewritten without converting
// them to "\r\n".
struct Line {
  std::string text;        // without its line end
  std::string terminator;  // "\r\n", "\n" or empty for a last line without one
};

std::optional<std::string> ReadFile(const std::string& path) {
  std::string bytes;
  // Any nonzero result counts as failure, so an absent file and an unreadable one both read as
  // empty.
  if (base::ReadFileBytes(path, bytes) != 0) return std::nullopt;
  return bytes;
}

// For example, "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. A file ending in "\n" gives no trailing
// empty line, and empty input gives no lines.
std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(bytes.substr(start)), ""});
      break;
    }
    std::string text(bytes.substr(start, lf - start));
    std::string terminator = "\n";
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
      terminator = "\r\n";
    }
    lines.push_back({std::move(text), std::move(terminator)});
    start = lf + 1;
  }
  return lines;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// ASCII letters compare without case; the two bytes of a GBK character compare exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    // GBK trail bytes can fall in the ASCII letter range, so they are compared exactly and never
    // lowered. A lead byte in the last position falls through to the single-byte comparison.
    if (base::IsGbkLeadByte(ca) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    // Adding 32 maps 'A'..'Z' onto 'a'..'z'; no other byte changes.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section name when the line is a section header.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimSpaces(line);
  // "[Keys] ; x" gives "Keys", and text after "]" is ignored. "[]" gives an empty name, and "[a"
  // without "]" is not a header.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimSpaces(line.substr(1, close - 1));
}

// The key and raw value when the line is an entry.
std::optional<std::pair<std::string_view, std::string_view>> EntryOf(std::string_view line) {
  const std::string_view trimmed = TrimSpaces(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
  return std::pair{TrimSpaces(trimmed.substr(0, equals)), TrimSpaces(trimmed.substr(equals + 1))};
}

std::string Unquote(std::string_view value) {
  // A value like "x" loses its quotes; a value opening with one quote and closing with the other,
  // or a lone quote character, is left unchanged.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

// Lines are stored as offsets into bytes_, not pointers, so they stay valid when the document is
// moved. For example, "a\nb\r\n" gives spans {0,1} and {2,1}.
IniDocument::IniDocument(std::string bytes) : bytes_(std::move(bytes)) {
  const std::string_view text = bytes_;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    std::size_t size = lf - start;
    if (size > 0 && text[start + size - 1] == '\r') --size;
    lines_.push_back({start, size});
    start = lf + 1;
  }
}

IniDocument IniDocument::Read(const std::string& path) {
  return IniDocument(ReadFile(path).value_or(std::string()));
}

std::string IniDocument::Value(std::string_view section, std::string_view key) const {
  const std::string_view text = bytes_;
  bool inSection = false;
  // Entries before any section header are never found, and within a section the first matching key
  // wins.
  for (const LineSpan& span : lines_) {
    const std::string_view line = text.substr(span.start, span.size);
    if (auto name = SectionOf(line)) {
      // Only the first section of a name counts.
      if (inSection) return {};
      inSection = SameName(*name, section);
      continue;
    }
    if (!inSection) continue;
    if (auto entry = EntryOf(line); entry && SameName(entry->first, key)) {
      return Unquote(entry->second);
    }
  }
  return {};
}

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key) {
  return IniDocument::Read(path).Value(section, key);
}

bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) {
  // A missing file starts with no lines, so the write creates it with the section and the entry.
  std::vector<Line> lines = SplitLines(ReadFile(path).value_or(std::string()));
  const std::string entry = std::string(key) + "=" + std::string(value);

  std::optional<std::size_t> sectionLine;
  // lastEntryLine starts at the header, so in a section with no entries the new key goes right
  // after the header. Blank and comment lines after the last entry stay below the new key.
  std::optional<std::size_t> lastEntryLine;  // of the section, or its header
  std::optional<std::size_t> keyLine;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i].text)) {
      // The scan stops at the next header once the section has been found, matching Value's
      // first-section rule.
      if (sectionLine) break;
      if (SameName(*name, section)) sectionLine = lastEntryLine = i;
      continue;
    }
    if (!sectionLine) continue;
    if (auto found = EntryOf(lines[i].text)) {
      lastEntryLine = i;
      if (SameName(found->first, key)) {
        keyLine = i;
        break;
      }
    }
  }

  if (keyLine) {
    // Only the text is replaced: the line keeps its terminator, but any quotes or spacing around
    // the old value are not kept, and the new value is written as key=value.
    lines[*keyLine].text = entry;
  } else {
    // A last line without its line end gets one before anything follows it.
    if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = "\r\n";
    if (sectionLine) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastEntryLine + 1),
                   Line{entry, "\r\n"});
    } else {
      // A missing section is appended at the end of the file with "\r\n" endings.
      lines.push_back({"[" + std::string(section) + "]", "\r\n"});
      lines.push_back({entry, "\r\n"});
    }
  }

  std::string bytes;
  for (const Line& line : lines) bytes += line.text + line.terminator;
  // A result of 0 from ReplaceFileWhole means the whole new content was written.
  return base::ReplaceFileWhole(path, bytes) == 0;
}

}  // namespace desktop
