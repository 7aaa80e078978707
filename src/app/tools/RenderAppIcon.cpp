// Writes the application icon, drawn by the program's own picture code:
//   quillark-render-icon FILE.png SIZE   one PNG of that size (the icon theme of an installed
//   program) quillark-render-icon FILE.ico SIZE   a Windows icon with the sizes the shell uses up
//   to SIZE,
//                                        each stored as PNG (the program's icon resource)
// Runs at build time on the offscreen platform (on Windows builds under Wine).

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/look/Art.h"

namespace {

QByteArray PngOf(int size) {
  const QPixmap pixmap = app::AppIcon().pixmap(size, size);
  if (pixmap.isNull() || pixmap.width() != size || pixmap.height() != size) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!pixmap.save(&buffer, "PNG")) return {};
  return png;
}

template <typename T>
void Append(QByteArray& out, T value) {
  const T little = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// ICONDIR, one ICONDIRENTRY per image, then the images; a width or height of 256 is written as 0.
QByteArray IcoOf(const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (int size : sizes) {
    images.push_back(PngOf(size));
    if (images.back().isEmpty()) return {};
  }
  QByteArray ico;
  Append<quint16>(ico, 0);
  Append<quint16>(ico, 1);
  Append<quint16>(ico, static_cast<quint16>(images.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const quint8 side = sizes[i] >= 256 ? 0 : static_cast<quint8>(sizes[i]);
    Append<quint8>(ico, side);
    Append<quint8>(ico, side);
    Append<quint8>(ico, 0);    // no palette
    Append<quint8>(ico, 0);    // reserved
    Append<quint16>(ico, 1);   // colour planes
    Append<quint16>(ico, 32);  // bits per pixel
    Append<quint32>(ico, static_cast<quint32>(images[i].size()));
    Append<quint32>(ico, offset);
    offset += static_cast<quint32>(images[i].size());
  }
  for (const QByteArray& image : images) ico.append(image);
  return ico;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillark-render-icon FILE.png|FILE.ico SIZE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int size = std::atoi(argv[2]);
  QByteArray bytes;
  if (path.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive)) {
    std::vector<int> sizes;
    for (int side : {16, 20, 24, 32, 40, 48, 64, 256})
      if (side <= size) sizes.push_back(side);
    if (!sizes.empty()) bytes = IcoOf(sizes);
  } else if (size > 0) {
    bytes = PngOf(size);
  }
  QFile file(path);
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    std::fprintf(stderr, "quillark-render-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
