#include "base/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace base {
namespace {

// glibc's CP936 is GBK with the euro sign at 0x80, which is what the rest of the system writes.
constexpr const char* kGbk = "CP936";
constexpr const char* kUtf32 = "UTF-32LE";
static_assert(std::endian::native == std::endian::little, "UTF-32LE is copied into char32_t");

// One converter per (from, to) pair and thread: iconv descriptors keep shift state and must not be
// shared between threads.
class Converter {
 public:
  Converter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `input`; an input sequence that cannot be read or written becomes `replacement`
  // (already in the target encoding) and `skip` input bytes are stepped over.
  std::string Run(std::string_view input, std::size_t skip, std::string_view replacement) {
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1) || input.empty()) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
      std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &outLeft);
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        std::size_t used = out.size() - outLeft;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      // EILSEQ or EINVAL: unreadable or unrepresentable input, or a sequence cut off at the end.
      if (outLeft < replacement.size()) {
        std::size_t used = out.size() - outLeft;
        out.resize(out.size() * 2 + replacement.size());
        dst = out.data() + used;
        outLeft = out.size() - used;
      }
      std::memcpy(dst, replacement.data(), replacement.size());
      dst += replacement.size();
      outLeft -= replacement.size();
      std::size_t step = std::min(skip, inLeft);
      in += step;
      inLeft -= step;
    }
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

// The converters of this thread, opened on first use and kept until the thread ends. The
// encoding names are this file's own constants, so a handful of pairs is all there ever is.
Converter& ConverterFor(const char* from, const char* to) {
  struct Entry {
    const char* from;
    const char* to;
    std::unique_ptr<Converter> converter;
  };
  thread_local std::vector<Entry> converters;
  for (Entry& entry : converters) {
    if (std::strcmp(entry.from, from) == 0 && std::strcmp(entry.to, to) == 0) {
      return *entry.converter;
    }
  }
  converters.push_back({from, to, std::make_unique<Converter>(from, to)});
  return *converters.back().converter;
}

// True for the Unicode encodings: every character has a form in them.
bool IsUnicode(const char* encoding) {
  return std::strcmp(encoding, "UTF-8") == 0 || std::strcmp(encoding, "UTF-16LE") == 0 ||
         std::strcmp(encoding, kUtf32) == 0;
}

const std::string kQuestionUtf16("?\0", 2);
const std::string kQuestionUtf32("?\0\0\0", 4);

// One step of iconv; `skip` is the input unit of the source encoding, stepped over when a
// sequence cannot be converted.
std::string ConvertStep(std::string_view input, const char* from, const char* to) {
  std::size_t skip = 1;
  if (std::strcmp(from, "UTF-16LE") == 0) skip = 2;
  if (std::strcmp(from, kUtf32) == 0) skip = 4;
  std::string_view replacement = "?";
  if (std::strcmp(to, "UTF-16LE") == 0) replacement = kQuestionUtf16;
  if (std::strcmp(to, kUtf32) == 0) replacement = kQuestionUtf32;
  return ConverterFor(from, to).Run(input, skip, replacement);
}

// Goes through UTF-32 so that a character the target lacks is skipped as a whole character, not
// byte by byte of a multi-byte source sequence. A Unicode target lacks no character: the only
// failures are unreadable input, stepped over the same way in one step.
std::string Convert(std::string_view input, const char* from, const char* to) {
  if (std::strcmp(from, kUtf32) == 0 || IsUnicode(to)) return ConvertStep(input, from, to);
  return ConvertStep(ConvertStep(input, from, kUtf32), kUtf32, to);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  return Convert(gbk, kGbk, "UTF-8");
}
std::string Utf8ToGbk(std::string_view utf8) {
  return Convert(utf8, "UTF-8", kGbk);
}
std::string GbkToUtf16Le(std::string_view gbk) {
  return Convert(gbk, kGbk, "UTF-16LE");
}
std::string Utf16LeToGbk(std::string_view utf16le) {
  return Convert(utf16le, "UTF-16LE", kGbk);
}
std::string Utf8ToUtf16Le(std::string_view utf8) {
  return Convert(utf8, "UTF-8", "UTF-16LE");
}

std::u32string GbkToUtf32(std::string_view gbk) {
  std::string bytes = Convert(gbk, kGbk, kUtf32);
  std::u32string result(bytes.size() / 4, U'\0');
  std::memcpy(result.data(), bytes.data(), result.size() * 4);
  return result;
}

std::string Utf32ToGbk(std::u32string_view text) {
  std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  return Convert(bytes, kUtf32, kGbk);
}

}  // namespace base
