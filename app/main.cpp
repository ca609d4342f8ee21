// Zarnak: browses the USNO-SA1.0 star catalogue. The program is its main window.
//
//   zarnak [FOLDER]   the window, with FOLDER (when given) as the catalogue's place
//   zarnak --help     the usage, and --version the version, without opening a window
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "catalog/process_signals.h"
#include "catalog/program_state.h"
#include "catalog/star_row.h"
#include "platform/qt_platform.h"
#include "resources/pictures.h"

namespace {

struct Options {
  std::string folder;
};

// The command line of the program; Qt's own options have been taken out of it already.
std::unique_ptr<CLI::App> CommandLine(Options& options) {
  auto app = std::make_unique<CLI::App>(
      "Zarnak browses the USNO-SA1.0 star catalogue (and the larger catalogues of its family) "
      "from its distribution disc or from a copy of the disc's zone files in any folder: "
      "give two corners of a rectangle of sky and a band of magnitudes under Filters, and Read "
      "Catalog lists every star inside them; Create Catalog saves the list to a text file.",
      "zarnak");
  app->add_option("FOLDER", options.folder,
                  "folder holding the catalogue's zone files (zone0000.cat, zone0000.acc, ...): "
                  "searches read it from the start, and the Drive dialog shows it selected")
      ->check(CLI::ExistingDirectory);
  app->set_version_flag("--version", "zarnak " ZARNAK_VERSION);
  // Options start with "-" on every system: "/data/usno" is a folder, not an option.
  app->allow_windows_style_options(false);
  app->footer(
      "The window also takes Qt's own options, such as -style NAME (Fusion, Windows) and "
      "-platform NAME.\n\nExample: zarnak ~/usno-sa1");
  return app;
}

// --help and --version are answered before the window system is reached, so they work
// without a display.
bool AsksForTextOnly(int argc, char** argv) {
  return std::any_of(argv + 1, argv + argc, [](const char* arg) {
    const std::string_view a(arg);
    return a == "--help" || a == "-h" || a == "--version";
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (AsksForTextOnly(argc, argv)) {
    const auto line = CommandLine(options);
    CLI11_PARSE(*line, argc, argv);
    return 0;
  }

  // A size limit or a vanished pipe reader fails the export with a message; the list stays.
  zarnak::IgnoreFileSizeSignal();
  zarnak::IgnoreBrokenPipeSignal();
  QApplication app(argc, argv);
  {
    const auto line = CommandLine(options);
    CLI11_PARSE(*line, argc, argv);
  }
  QApplication::setApplicationName(QStringLiteral("Zarnak"));
  QApplication::setApplicationVersion(QStringLiteral(ZARNAK_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("zarnak"));
  QApplication::setWindowIcon(zarnak::ProgramIcon());

  // The decimal symbol of the user's regional settings, read once: a row's text never changes
  // after it is listed. A symbol outside one byte falls back to the point, as in zarnak-query.
  const char decimal =
      zarnak::RowDecimalSymbol(QLocale::system().decimalPoint().toUtf8().toStdString());

  zarnak::ProgramState state;
  zarnak::QtPlatform platform;
  zarnak::Form1 window(state, platform, decimal);
  if (!options.folder.empty()) window.SetStartFolder(QFile::decodeName(options.folder.c_str()));
  window.show();
  const int status = QApplication::exec();
  // Text selected in a field is X11's primary selection, which Qt offers to a clipboard manager
  // at exit and waits for; it is not worth keeping once the program ends, so let go of it and
  // end at once. Rows copied with Ctrl+C stay on the clipboard for the manager to keep.
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection() && clipboard->ownsSelection())
    clipboard->clear(QClipboard::Selection);
  return status;
}
