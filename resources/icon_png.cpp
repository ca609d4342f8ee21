// Writes the program icon as PNG files for the desktop: OUT_DIR/SIZE/zarnak.png for each size.
//
//   zarnak-icon-png OUT_DIR SIZE...
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "resources/pictures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zarnak-icon-png OUT_DIR SIZE...\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    // atoi gives 0 for a word that does not start with a number, so the range check refuses it
    // too.
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "zarnak-icon-png: not an icon size: %s\n", argv[i]);
      // Sizes are checked one by one, so icons for those before a bad one are already written.
      return 2;
    }
    const QString dir = out + QLatin1Char('/') + QString::number(size);
    const QString file = dir + QStringLiteral("/zarnak.png");
    // mkpath also succeeds on an existing folder; the icon is drawn only once the folder is there.
    if (!QDir().mkpath(dir) || !zarnak::ProgramIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "zarnak-icon-png: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
