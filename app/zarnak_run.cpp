#include "app/zarnak_run.h"

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/start_folder.h"
#include "catalog/star_row.h"
#include "params/program_state.h"
#include "platform/qt_platform.h"
#include "platform/system_text.h"
#include "resources/pictures.h"
#include "system/command_line.h"
#include "system/process_signals.h"
#include "system/system_paths.h"

namespace zarnak {

namespace {

struct Options {
  std::string folder;
};

// CLI::ExistingDirectory with the folder's name taken as the UTF-8 it is (CLI11 hands it to
// the system in the ANSI code page on Windows, where a Greek name is then never found).
CLI::Validator ExistingFolder() {
  return CLI::Validator(
      [](const std::string& folder) -> std::string {
        std::error_code error;
        const auto status = std::filesystem::status(PathOfUtf8(folder), error);
        if (!std::filesystem::exists(status)) return "Directory does not exist: " + folder;
        if (!std::filesystem::is_directory(status))
          return "Directory is actually a file: " + folder;
        return {};
      },
      "DIR");
}

// The command line of the program; Qt's own options have been taken out of it already.
std::unique_ptr<CLI::App> ZarnakOptions(Options& options) {
  auto app = std::make_unique<CLI::App>(
      "Zarnak browses the USNO-SA1.0 star catalogue (and the larger catalogues of its family) "
      "from its distribution disc or from a copy of the disc's zone files in any folder: "
      "give two corners of a rectangle of sky and a band of magnitudes under Filters, and Read "
      "Catalog lists every star inside them; Create Catalog saves the list to a text file.",
      "zarnak");
  app->add_option("FOLDER", options.folder,
                  "folder holding the catalogue's zone files (zone0000.cat, zone0000.acc, ...): "
                  "searches read it from the start, and the Drive dialog shows it selected")
      ->check(ExistingFolder());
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
bool AsksForTextOnly(const CommandLine& line) {
  return std::any_of(line.argv() + 1, line.argv() + line.argc(), [](const char* arg) {
    const std::string_view a(arg);
    return a == "--help" || a == "-h" || a == "--version";
  });
}

// A command line refused, in a message box with the stop icon: what CLI11 says of it.
void ShowRefusal(const CLI::ParseError& error) {
  QtPlatform platform;
  platform.ShowMessage(nullptr, MessageIcon::Stop,
                       QString::fromUtf8(error.what()) +
                           QStringLiteral("\n\nRun zarnak --help for more information."),
                       QStringLiteral("Zarnak"));
}

}  // namespace

int RunZarnak(int argc, char** argv, const std::function<int(MainWindow&)>& run) {
  CommandLine line(argc, argv);
  Options options;
  if (AsksForTextOnly(line)) {
    const auto parser = ZarnakOptions(options);
    CLI11_PARSE(*parser, line.argc(), line.argv());
    return 0;
  }

  // A size limit or a vanished pipe reader fails the export with a message; the list stays.
  IgnoreFileSizeSignal();
  IgnoreBrokenPipeSignal();
  QApplication app(line.QtArgc(), line.QtArgv());
  line.KeepWhatQtLeft();
  {
    const auto parser = ZarnakOptions(options);
    try {
      parser->parse(line.argc(), line.argv());
    } catch (const CLI::ParseError& error) {
      // Said on the console or the stream it was started with, and in a message box where
      // nobody would read that.
      if (!line.ErrorsReachSomeone()) ShowRefusal(error);
      return parser->exit(error);
    }
  }
  line.LeaveConsole();
  QApplication::setApplicationName(QStringLiteral("Zarnak"));
  QApplication::setApplicationVersion(QStringLiteral(ZARNAK_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("zarnak"));
  QApplication::setWindowIcon(ProgramIcon());

  // The decimal symbol of the user's regional settings, read once: a row's text never changes
  // after it is listed. A symbol outside one byte falls back to the point, as in zarnak-query.
  const char decimal = RowDecimalSymbol(QLocale::system().decimalPoint().toUtf8().toStdString());

  ProgramState state;
  QtPlatform platform;
  MainWindow window(state, platform, decimal);
  if (!options.folder.empty())
    window.SetStartFolder(FromSystemText(options.folder));
  else if (const QString folder = StartFolderWithoutArgument(); !folder.isEmpty())
    window.SetStartFolder(folder);
  window.show();
  // A SAMP hub already running: the window registers with it, without waiting for it.
  window.StartSamp();
  const int status = run(window);
  // Text selected in a field is X11's primary selection, which Qt offers to a clipboard manager
  // at exit and waits for; it is not worth keeping once the program ends, so let go of it and
  // end at once. Rows copied with Ctrl+C stay on the clipboard for the manager to keep, up to
  // kRowsKeptWhenTheListGoes of them (app/copied_rows.h): the window, gone by now, took a
  // larger copy off the clipboard rather than make gigabytes of text on the way out.
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection() && clipboard->ownsSelection())
    clipboard->clear(QClipboard::Selection);
  return status;
}

}  // namespace zarnak
