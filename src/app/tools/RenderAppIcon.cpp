// Writes the application icon as a PNG of the given size, for the icon theme of an installed
// program: quillark-render-icon FILE SIZE. Runs at build time on the offscreen platform.

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

#include "app/Art.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillark-render-icon FILE SIZE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int size = std::atoi(argv[2]);
  const QPixmap pixmap = app::AppIcon().pixmap(size, size);
  if (pixmap.isNull() || pixmap.width() != size ||
      !pixmap.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "quillark-render-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
