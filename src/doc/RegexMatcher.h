#pragma once
// RegexMatcher: one compiled pattern over GBK text, the last set of matches, and whole matches and
// numbered groups by position (both counted from 1). Patterns see characters, not bytes, and accept
// "\uXXXX" escapes. Letter case and the character classes (\w, \d, \s, [[:alpha:]], ...) are those
// of ASCII, so that a pattern finds the same matches on every system. Nothing throws: a pattern
// that does not compile makes Execute return 0, and a match or group number out of range gives
// empty text. Each RegexMatcher belongs to one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace doc {

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher& other);             // shares the compiled pattern and matches
  RegexMatcher& operator=(const RegexMatcher& other);  // likewise

  // Compiles `pattern` (GBK). Omitted flags are true. Forgets the last matches. False when the
  // pattern does not compile: the matcher then keeps the pattern and finds nothing.
  bool Create(std::string_view pattern, bool ignoreCase = true, bool multiline = true,
              bool global = true);
  std::string Pattern() const;
  // Replaces matches (all of them when global) by `replacement`, where "$n" names group n and
  // "$&" the whole match. Does not change the kept matches.
  std::string Replace(std::string_view text, std::string_view replacement) const;
  // Runs the pattern over `text` and keeps the matches; returns their count.
  int Execute(std::string_view text);
  int MatchCount() const;
  std::string MatchText(int matchNumber) const;
  std::string SubMatch(int matchNumber, int groupNumber) const;
  // Number of groups of the first match; 0 when the last Execute found nothing.
  int SubMatchCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace doc
