// Zarnak: browses the USNO-SA1.0 star catalogue. The program is its main window.
#include <QApplication>
#include <QLocale>

#include "app/form1.h"
#include "catalog/process_signals.h"
#include "catalog/program_state.h"
#include "catalog/star_row.h"
#include "platform/qt_platform.h"
#include "resources/pictures.h"

int main(int argc, char** argv) {
  // A size limit or a vanished pipe reader fails the export with a message; the list stays.
  zarnak::IgnoreFileSizeSignal();
  zarnak::IgnoreBrokenPipeSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zarnak"));
  QApplication::setDesktopFileName(QStringLiteral("zarnak"));
  QApplication::setWindowIcon(zarnak::ProgramIcon());

  // The decimal symbol of the user's regional settings, read once: a row's text never changes
  // after it is listed. A symbol outside one byte falls back to the point, as in zarnak-query.
  const char decimal =
      zarnak::RowDecimalSymbol(QLocale::system().decimalPoint().toUtf8().toStdString());

  zarnak::ProgramState state;
  zarnak::QtPlatform platform;
  zarnak::Form1 window(state, platform, decimal);
  window.show();
  return QApplication::exec();
}
