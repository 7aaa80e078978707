#pragma once
// Shared pieces of the fuzz harnesses: a check that stops the process (so a broken property is a
// finding for libFuzzer and a failure for the corpus replay), and a reader that takes parameters
// from the first bytes of an input while the whole input stays available as text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace fuzzsupport {

// The input as text, with parameter bytes read from its start: Byte(i) is the i-th byte (0 past
// the end), so a harness can pick markers and options without cutting the text itself.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}

  std::string_view Text() const { return text_; }
  unsigned Byte(std::size_t i) const {
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0u;
  }
  // A piece of the text chosen by two parameter bytes: start Byte(a) * size / 256, length up to
  // Byte(b) % (maxLength + 1).
  std::string_view Piece(std::size_t a, std::size_t b, std::size_t maxLength) const {
    if (text_.empty()) return {};
    const std::size_t start = Byte(a) * text_.size() / 256;
    const std::size_t length = Byte(b) % (maxLength + 1);
    return text_.substr(start, length);
  }

 private:
  std::string_view text_;
};

}  // namespace fuzzsupport
