#include "doc/RegexMatcher.h"

#include <boost/regex.hpp>
#include <exception>
#include <locale>
#include <optional>
#include <string_view>
#include <vector>

#include "base/CodePage.h"
#include "base/PerThread.h"

namespace doc {

namespace {

// The engine sees characters: the GBK text is read into wide characters (UTF-16 code units on
// Windows, UTF-32 on Linux; GBK has no character outside the first plane, so both hold the same
// sequence).
using Char = wchar_t;

// The character rules of the classic C++ locale, kept to ASCII, so that a pattern finds the same
// matches on both systems. Their C runtimes differ beyond ASCII (Windows counts "中" among the
// letters and "１" among the digits, glibc's classic locale does not), so there a character has no
// letter case and belongs to no class but the two that do not depend on the runtime: [[:unicode:]]
// (above U+00FF) and vertical space. Within ASCII they differ only in the tab, which Windows counts
// among the printable characters; here, as in C, it is not.
class AsciiTraits : public boost::cpp_regex_traits<Char> {
 public:
  AsciiTraits() {
    imbue(std::locale::classic());
    print_ = ClassNamed(L"print");
    unicode_ = ClassNamed(L"unicode");
    vertical_ = ClassNamed(L"v");
  }

  Char translate(Char c) const { return c; }
  Char translate(Char c, bool icase) const { return icase ? tolower(c) : c; }
  Char translate_nocase(Char c) const { return tolower(c); }
  Char tolower(Char c) const { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
  Char toupper(Char c) const { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

  bool isctype(Char c, char_class_type classes) const {
    if (c == '\t') classes &= ~print_;
    if (c < 0x80) return cpp_regex_traits::isctype(c, classes);
    return ((classes & unicode_) != 0 && c > 0xFF) ||
           ((classes & vertical_) != 0 && (c == 0x85 || c == 0x2028 || c == 0x2029));
  }

 private:
  char_class_type ClassNamed(std::wstring_view name) const {
    return lookup_classname(name.data(), name.data() + name.size());
  }
  char_class_type print_ = 0;
  char_class_type unicode_ = 0;
  char_class_type vertical_ = 0;
};

using Regex = boost::basic_regex<Char, AsciiTraits>;
using MatchResults = boost::match_results<const Char*>;
using OutText = std::wstring;

bool Search(const Char* first, const Char* last, MatchResults& match, const Regex& regex,
            boost::match_flag_type flags, const Char* base) {
  return boost::regex_search(first, last, match, regex, flags, base);
}

std::vector<Char> DecodeGbk(std::string_view gbk) {
  const std::u32string characters = base::GbkToUtf32(gbk);
  return std::vector<Char>(characters.begin(), characters.end());
}

std::string EncodeGbk(const OutText& text) {
  return base::Utf32ToGbk(std::u32string(text.begin(), text.end()));
}

using Subject = std::vector<Char>;

struct Match {
  std::string text;                 // GBK
  std::vector<std::string> groups;  // GBK; empty for a group that took no part
};

Subject ToSubject(std::string_view gbk) {
  return DecodeGbk(gbk);
}

std::string ToGbk(const Char* first, const Char* last) {
  return EncodeGbk(OutText(first, last));
}

bool IsHexDigit(Char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Patterns are written in the VBScript dialect, where "\uXXXX" names a character; the Perl syntax
// reads "\u" otherwise, so it becomes "\x{XXXX}". A "\u" without four hexadecimal digits stands
// for the letter u, as it does in that dialect. A "." outside brackets matches any character but a
// line feed in that dialect (a carriage return included), so it becomes "[^\n]".
Subject TranslatePattern(const Subject& pattern) {
  Subject out;
  out.reserve(pattern.size() + 8);
  bool inClass = false;
  std::size_t classStart = 0;  // index in `pattern` of the first character inside the brackets
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const Char c = pattern[i];
    if (c != '\\' || i + 1 >= pattern.size()) {
      if (!inClass && c == '.') {
        for (char d : std::string_view("[^\n]")) out.push_back(d);
        continue;
      }
      if (!inClass && c == '[') {
        inClass = true;
        classStart = i + 1;
        if (classStart < pattern.size() && pattern[classStart] == '^') ++classStart;
      } else if (inClass && c == ']' && i != classStart) {
        inClass = false;  // a "]" right after "[" or "[^" is a member, not the end
      }
      out.push_back(c);
      continue;
    }
    Char next = pattern[i + 1];
    if (next == 'u') {
      bool hex4 = i + 6 <= pattern.size();
      for (std::size_t k = i + 2; hex4 && k < i + 6; ++k) hex4 = IsHexDigit(pattern[k]);
      if (hex4) {
        for (char c : std::string_view("\\x{")) out.push_back(c);
        out.insert(out.end(), pattern.begin() + static_cast<std::ptrdiff_t>(i + 2),
                   pattern.begin() + static_cast<std::ptrdiff_t>(i + 6));
        out.push_back('}');
        i += 5;
      } else {
        out.push_back('u');
        i += 1;
      }
      continue;
    }
    out.push_back('\\');
    out.push_back(next);
    i += 1;
  }
  return out;
}

// Runs the pattern over the subject and hands each match to `onMatch` together with the start of
// the searched range (for offsets), all of them when `global`.
// A search that gives up (too complex for the engine) ends the run as if nothing more matched.
template <class OnMatch>
void ForEachMatch(const Regex& regex, const Subject& subject, bool multiline, bool global,
                  OnMatch onMatch) {
  // A pointer range over an empty vector must still be a valid range.
  static const Char kEmpty = 0;
  const Char* first = subject.empty() ? &kEmpty : subject.data();
  const Char* last = first + subject.size();
  // Without multiline "^" and "$" match only at the ends of the text.
  boost::match_flag_type flags = boost::match_default;
  if (!multiline) flags |= boost::match_single_line;
  MatchResults match;
  try {
    boost::match_flag_type stepFlags = flags;
    const Char* start = first;
    while (start <= last && Search(start, last, match, regex, stepFlags, first)) {
      onMatch(match, first);
      if (!global) break;
      start = match[0].second;
      // After an empty match the next one may not be empty at the same place.
      stepFlags = flags;
      if (match[0].first == match[0].second)
        stepFlags |= boost::regex_constants::match_not_initial_null;
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

// One pattern and the matches of its last run. A State never changes once it is shared:
// Create and Execute install a new one, so copies that share the old one are unaffected.
struct RegexMatcher::State {
  std::string pattern;                 // GBK, as given to Create
  std::shared_ptr<const Regex> regex;  // null when the pattern does not compile
  bool multiline = true;
  bool global = true;
  std::shared_ptr<const std::vector<Match>> matches;  // null before the first Execute
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher& other) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher& other) = default;

namespace {

// The compiled form of a pattern; null when the engine rejects it.
std::shared_ptr<const Regex> Compile(std::string_view pattern, bool ignoreCase) {
  try {
    Subject translated = TranslatePattern(ToSubject(pattern));
    Regex::flag_type options = boost::regex_constants::perl;
    if (ignoreCase) options |= boost::regex_constants::icase;
    static const Char kEmpty = 0;
    const Char* first = translated.empty() ? &kEmpty : translated.data();
    return std::make_shared<const Regex>(first, first + translated.size(), options);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The patterns this thread compiled lately: a worker that creates the same few patterns for every
// product compiles each of them once. A compiled pattern never changes, so matchers share it.
std::shared_ptr<const Regex> CompileCached(std::string_view pattern, bool ignoreCase) {
  struct Entry {
    std::string pattern;
    bool ignoreCase;
    std::shared_ptr<const Regex> regex;
  };
  constexpr std::size_t kCapacity = 32;
  std::vector<Entry>& cache = base::PerThread<std::vector<Entry>>();
  for (const Entry& entry : cache) {
    if (entry.ignoreCase == ignoreCase && entry.pattern == pattern) return entry.regex;
  }
  if (cache.size() == kCapacity) cache.erase(cache.begin());  // the oldest goes
  cache.push_back({std::string(pattern), ignoreCase, Compile(pattern, ignoreCase)});
  return cache.back().regex;
}

}  // namespace

bool RegexMatcher::Create(std::string_view pattern, bool ignoreCase, bool multiline, bool global) {
  auto state = std::make_shared<State>();
  state->pattern = std::string(pattern);
  state->multiline = multiline;
  state->global = global;
  // A pattern the engine rejects finds nothing; Create says so.
  state->regex = CompileCached(pattern, ignoreCase);
  const bool compiled = state->regex != nullptr;
  state_ = std::move(state);
  return compiled;
}

std::string RegexMatcher::Pattern() const {
  return state_ ? state_->pattern : std::string();
}

std::string RegexMatcher::Replace(std::string_view text, std::string_view replacement) const {
  if (!state_ || !state_->regex) return std::string();
  const Subject subject = ToSubject(text);
  const Subject format = ToSubject(replacement);
  const Char* begin = subject.data();
  const Char* end = subject.data() + subject.size();
  OutText out;
  std::size_t copied = 0;  // subject characters already written
  bool failed = false;

  auto appendRange = [&](const Char* a, const Char* b) {
    if (a != nullptr && b != nullptr && a < b) out.append(a, b);
  };
  ForEachMatch(
      *state_->regex, subject, state_->multiline, state_->global,
      [&](const MatchResults& match, const Char* searched) {
        // Offsets, not pointers: the search runs over a stand-in for an empty subject.
        auto offset = [&](const Char* at) { return static_cast<std::size_t>(at - searched); };
        std::size_t matchStart = offset(match[0].first);
        std::size_t matchEnd = offset(match[0].second);
        if (matchStart < copied || matchEnd > subject.size()) {
          failed = true;
          return;
        }
        appendRange(begin + copied, begin + matchStart);
        std::size_t groups = match.size() - 1;
        auto appendGroup = [&](std::size_t n) {
          if (match[n].matched)
            appendRange(begin + offset(match[n].first), begin + offset(match[n].second));
        };
        for (std::size_t i = 0; i < format.size(); ++i) {
          Char c = format[i];
          if (c != '$' || i + 1 >= format.size()) {
            out.push_back(static_cast<OutText::value_type>(c));
            continue;
          }
          Char next = format[i + 1];
          if (next == '$') {
            out.push_back(static_cast<OutText::value_type>('$'));
            ++i;
          } else if (next == '&') {
            appendGroup(0);
            ++i;
          } else if (next == '`') {
            appendRange(begin, begin + matchStart);
            ++i;
          } else if (next == '\'') {
            appendRange(begin + matchEnd, end);
            ++i;
          } else if (next >= '0' && next <= '9') {
            // "$nn" when that group exists, else "$n"; otherwise the "$" stays.
            std::size_t one = static_cast<std::size_t>(next - '0');
            std::size_t two = 0;
            bool hasTwo = i + 2 < format.size() && format[i + 2] >= '0' && format[i + 2] <= '9';
            if (hasTwo) two = one * 10 + static_cast<std::size_t>(format[i + 2] - '0');
            if (hasTwo && two >= 1 && two <= groups) {
              appendGroup(two);
              i += 2;
            } else if (one >= 1 && one <= groups) {
              appendGroup(one);
              i += 1;
            } else {
              out.push_back(static_cast<OutText::value_type>('$'));
            }
          } else {
            out.push_back(static_cast<OutText::value_type>('$'));
          }
        }
        copied = matchEnd;
      });
  if (failed) return std::string();
  appendRange(begin + copied, end);
  return EncodeGbk(out);
}

int RegexMatcher::Execute(std::string_view text) {
  if (!state_) return 0;
  auto next = std::make_shared<State>(*state_);
  auto matches = std::make_shared<std::vector<Match>>();
  if (next->regex) {
    const Subject subject = ToSubject(text);
    ForEachMatch(*next->regex, subject, next->multiline, next->global,
                 [&](const MatchResults& match, const Char*) {
                   Match found;
                   found.text = ToGbk(match[0].first, match[0].second);
                   for (std::size_t n = 1; n < match.size(); ++n)
                     found.groups.push_back(
                         match[n].matched ? ToGbk(match[n].first, match[n].second) : std::string());
                   matches->push_back(std::move(found));
                 });
  }
  next->matches = std::move(matches);
  state_ = std::move(next);
  return MatchCount();
}

int RegexMatcher::MatchCount() const {
  return state_ && state_->matches ? static_cast<int>(state_->matches->size()) : 0;
}

std::string RegexMatcher::MatchText(int matchNumber) const {
  if (matchNumber < 1 || matchNumber > MatchCount()) return std::string();
  return (*state_->matches)[static_cast<std::size_t>(matchNumber) - 1].text;
}

std::string RegexMatcher::SubMatch(int matchNumber, int groupNumber) const {
  if (matchNumber < 1 || matchNumber > MatchCount()) return std::string();
  const Match& match = (*state_->matches)[static_cast<std::size_t>(matchNumber) - 1];
  if (groupNumber < 1 || static_cast<std::size_t>(groupNumber) > match.groups.size())
    return std::string();
  return match.groups[static_cast<std::size_t>(groupNumber) - 1];
}

int RegexMatcher::SubMatchCount() const {
  if (MatchCount() == 0) return 0;
  return static_cast<int>(state_->matches->front().groups.size());
}

}  // namespace doc
