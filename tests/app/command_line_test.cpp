// The window's command line, on the program itself: --help and --version answer without a
// display; a FOLDER that is not a folder is refused before any window opens.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace zarnak {
namespace {

struct Finished {
  int exitCode;
  QString out, err;
};

// The program with no display at all (neither an X server nor Qt's offscreen platform), or on
// the offscreen platform.
Finished Zarnak(const QStringList& arguments, bool offscreen = false) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  if (offscreen) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(ZARNAK_PROGRAM), arguments);
  EXPECT_TRUE(process.waitForFinished(20000));
  return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLine, HelpAndVersionWithoutADisplayAndAFolderThatIsNone) {
  const Finished version = Zarnak({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.trimmed(), QStringLiteral("zarnak " ZARNAK_VERSION));

  for (const char* help : {"--help", "-h"}) {
    const Finished run = Zarnak({QString::fromLatin1(help)});
    EXPECT_EQ(run.exitCode, 0) << help;
    EXPECT_TRUE(run.out.contains(QStringLiteral("Usage: zarnak [OPTIONS] [FOLDER]"))) << help;
    EXPECT_TRUE(run.out.contains(QStringLiteral("--version"))) << help;
  }

  // Refused with the folder named, and the window never shown (the run would not end).
  const Finished missing = Zarnak({QStringLiteral("/nonexistent/zarnak-catalogue")}, true);
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("/nonexistent/zarnak-catalogue")))
      << missing.err.toStdString();
}

}  // namespace
}  // namespace zarnak
