// Code page 936 as a whole, both ways: every one- and two-byte sequence read into UTF-16, and every
// character of the first plane written back. The Windows build converts through the system's code
// page 936 and the Linux build through iconv's CP936. The Windows table is the reference. The two
// differ only here:
//  - the 2149 user-defined and private-use positions (lead bytes A1-A7 with trail bytes 40-A0,
//    AA-AF and F8-FE with trail bytes A1-FE, and a few unassigned positions in A2, A4-A9, D7 and
//    FE), which Windows reads as the private-use characters U+E000-U+E765 and writes back, and
//    which iconv neither reads (its "?" and the trail byte read alone) nor writes ("?");
//  - U+F8F5, which Windows writes as the single byte FF (and does not read back) and iconv as "?".
// Everywhere else both builds give the same bytes: the Linux table with those places taken into
// account must be the Windows table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "base/CodePage.h"
#include "base/Hash.h"

namespace {

struct PrivateUse {
  unsigned gbk;
  unsigned unicode;
};
constexpr PrivateUse kPrivateUse[] = {
#include "CodePage936PrivateUse.inc"
};

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

std::string GbkBytes(unsigned gbk) {
  return {static_cast<char>(gbk >> 8), static_cast<char>(gbk & 0xFF)};
}

std::string Utf16Bytes(unsigned unit) {
  return {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

// "<gbk> <utf16>" for every sequence as this build reads it; with `asReference` the Linux build
// puts the Windows reading in the places where the two differ.
std::string ReadTable(bool asReference) {
  std::map<std::string, std::string> replaced;
#ifndef _WIN32
  if (asReference) {
    for (const PrivateUse& p : kPrivateUse) replaced[GbkBytes(p.gbk)] = Utf16Bytes(p.unicode);
  }
#else
  (void)asReference;
#endif
  std::string table;
  auto add = [&](const std::string& gbk) {
    const auto found = replaced.find(gbk);
    table +=
        Hex(gbk) + " " + Hex(found != replaced.end() ? found->second : base::GbkToUtf16Le(gbk));
    table += "\n";
  };
  for (int b = 0; b < 0x100; ++b) add(std::string(1, static_cast<char>(b)));
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  return table;
}

// "<utf16> <gbk>" for every unit of the first plane as this build writes it.
std::string WriteTable(bool asReference) {
  std::map<std::string, std::string> replaced;
#ifndef _WIN32
  if (asReference) {
    for (const PrivateUse& p : kPrivateUse) replaced[Utf16Bytes(p.unicode)] = GbkBytes(p.gbk);
    replaced[Utf16Bytes(0xF8F5)] = "\xFF";
  }
#else
  (void)asReference;
#endif
  std::string table;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    const std::string utf16 = Utf16Bytes(unit);
    const auto found = replaced.find(utf16);
    table +=
        Hex(utf16) + " " + Hex(found != replaced.end() ? found->second : base::Utf16LeToGbk(utf16));
    table += "\n";
  }
  return table;
}

// QUILLARK_CP936_DUMP=<folder> writes this build's own tables there, to compare the two builds.
void DumpIfAsked(const std::string& name, const std::string& table) {
  const char* folder = std::getenv("QUILLARK_CP936_DUMP");
  if (folder == nullptr) return;
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << table;
}

// MD5 digests of the reference tables (the Windows build's own, as DumpIfAsked writes them).
constexpr const char* kReadDigest = "e31621441157ae798e9b3b0b81f778aa";
constexpr const char* kWriteDigest = "a9165fc2f06432dfb1aeea0b6d957ad6";

TEST(CodePage936, EverySequenceReadsAsTheReferenceTableHasIt) {
  DumpIfAsked("read.txt", ReadTable(false));
  EXPECT_EQ(base::Md5Hex(ReadTable(true)), kReadDigest);
}

TEST(CodePage936, EveryCharacterWritesAsTheReferenceTableHasIt) {
  DumpIfAsked("write.txt", WriteTable(false));
  EXPECT_EQ(base::Md5Hex(WriteTable(true)), kWriteDigest);
}

TEST(CodePage936, PrivateUsePositionsAreThisBuildsOwn) {
  // The list must describe this build: a stale entry would hide a real change of either table.
  EXPECT_EQ(std::size(kPrivateUse), 2149u);
  for (const PrivateUse& p : kPrivateUse) {
    SCOPED_TRACE(Hex(GbkBytes(p.gbk)));
    const std::string gbk = GbkBytes(p.gbk);
#ifdef _WIN32
    EXPECT_EQ(base::GbkToUtf16Le(gbk), Utf16Bytes(p.unicode));
    EXPECT_EQ(base::Utf16LeToGbk(Utf16Bytes(p.unicode)), gbk);
#else
    EXPECT_EQ(base::GbkToUtf16Le(gbk), Utf16Bytes('?') + base::GbkToUtf16Le(gbk.substr(1)));
    EXPECT_EQ(base::Utf16LeToGbk(Utf16Bytes(p.unicode)), "?");
#endif
  }
#ifdef _WIN32
  EXPECT_EQ(base::Utf16LeToGbk(Utf16Bytes(0xF8F5)), "\xFF");
#else
  EXPECT_EQ(base::Utf16LeToGbk(Utf16Bytes(0xF8F5)), "?");
#endif
  // The euro sign at 80 reads and writes the same on both.
  EXPECT_EQ(base::GbkToUtf8("\x80"), "€");
  EXPECT_EQ(base::Utf8ToGbk("€"), "\x80");
}

}  // namespace
