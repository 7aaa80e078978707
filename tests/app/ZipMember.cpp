/*
 * Returns one named member of a zip archive by walking its central directory. ZipMember reads the
 * whole file, finds the last end-of-central-directory record, and walks as many central headers as
 * it counts, starting at the offset it gives. When a header's UTF-8 name matches, the member's
 * local header is followed, and the bytes come back as stored or inflated. Le reads the
 * little-endian fields; a bad offset, a bad signature or an unknown method gives an empty array.
 */
#include "ZipMember.h"

#include <zlib.h>

#include <QFile>
#include <cstdint>

namespace apptest {
namespace {

// The highest byte is shifted in first, so bytes 34 12 read with size 2 give 0x1234.
std::uint32_t Le(const QByteArray& bytes, qsizetype at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

QByteArray Inflate(const QByteArray& deflated, std::uint32_t size) {
  QByteArray out(static_cast<qsizetype>(size), '\0');
  z_stream stream{};
  // Raw deflate: a zip member has no zlib header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  // The output buffer has exactly the declared size, so data that does not end at that size gives
  // an empty array.
  if (result != Z_STREAM_END || stream.total_out != size) return {};
  return out;
}

}  // namespace

QByteArray ZipMember(const QString& archive, const QString& member) {
  QFile file(archive);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray zip = file.readAll();
  // The end-of-central-directory record, at most 64 KiB of comment before the end.
  const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0 || end + 22 > zip.size()) return {};
  const std::uint32_t entries = Le(zip, end + 10, 2);
  qsizetype at = Le(zip, end + 16, 4);
  const QByteArray wanted = member.toUtf8();
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (at + 46 > zip.size() || Le(zip, at, 4) != 0x02014b50) return {};
    const std::uint32_t method = Le(zip, at + 10, 2);
    const std::uint32_t compressed = Le(zip, at + 20, 4);
    const std::uint32_t size = Le(zip, at + 24, 4);
    const std::uint32_t nameLength = Le(zip, at + 28, 2);
    const std::uint32_t extraLength = Le(zip, at + 30, 2);
    const std::uint32_t commentLength = Le(zip, at + 32, 2);
    const qsizetype local = Le(zip, at + 42, 4);
    if (zip.mid(at + 46, nameLength) == wanted) {
      if (local + 30 > zip.size()) return {};
      // The local header carries its own name and extra lengths, so the data starts after its 30
      // fixed bytes plus those lengths.
      const qsizetype data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
      const QByteArray bytes = zip.mid(data, compressed);
      if (bytes.size() != static_cast<qsizetype>(compressed)) return {};
      if (method == 0) return bytes;
      if (method == 8) return Inflate(bytes, size);
      return {};
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return {};
}

}  // namespace apptest
