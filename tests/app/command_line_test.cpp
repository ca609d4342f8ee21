// The window's command line, on the program itself: --help and --version answer without a
// display; a FOLDER that is not a folder is refused before any window opens; a FOLDER in any
// script, given among Qt's own options, is the catalogue the window searches.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "app/start_folder.h"
#include "tests/app/app_fixture.h"
#include "tests/app/start_place.h"

namespace zarnak {
namespace {

using testing::TempDir;

struct Finished {
  int exitCode;
  QString out, err;
};

// A program with no display at all (neither an X server nor Qt's offscreen platform), or on a
// platform that needs none: offscreen where the program has it; zarnak.exe, linked with the
// system's own platform only, falls back to that one, which needs no display either.
Finished Started(const QString& program, const QStringList& arguments, bool offscreen = false,
                 const QString& workingFolder = {}) {
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  if (offscreen)
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen;windows"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(20000));
  // The programs write UTF-8 on every system.
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

Finished Zarnak(const QStringList& arguments, bool offscreen = false) {
  return Started(QStringLiteral(ZARNAK_PROGRAM), arguments, offscreen);
}

// Greek and Cyrillic, outside any one ANSI code page, and a blank.
const QString kFolderName = QString::fromUtf8(
    "\xce\x9a\xce\xb1\xcf\x84\xce\xac\xce\xbb\xce\xbf"
    "\xce\xb3\xce\xbf\xcf\x82 \xd0\x97\xd0\xb2\xd1\x91"
    "\xd0\xb7\xd0\xb4\xd1\x8b");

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

  // Refused with the folder named as given, and the window never shown (the run would not
  // end).
  for (const QString& folder :
       {QStringLiteral("/nonexistent/zarnak-catalogue"),
        QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/") + kFolderName)}) {
    const Finished missing = Zarnak({folder}, true);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.contains(folder)) << missing.err.toStdString();
  }
}

// The program's start with the probe's run in place of the event loop: Qt takes its option
// (the style) and leaves the folder, which arrives whole whatever its script.
TEST(CommandLine, TheFolderInAnyScriptIsTheCatalogueTheWindowSearches) {
  TempDir dir;
  testing::WriteFixtureCatalogue(dir);
  const std::filesystem::path folder = dir.path() / TempDir::PathOf(kFolderName.toStdString());
  std::filesystem::create_directory(folder);
  for (int zone : {825, 900, 975})
    for (const char* extension : {".cat", ".acc"}) {
      const std::string name = "zone0" + std::to_string(zone) + extension;
      ASSERT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
      std::filesystem::rename(dir.path() / name, folder / name);
    }
  const QString given = QDir::toNativeSeparators(QString::fromStdString(TempDir::Utf8(folder)));

  const Finished run = Started(QStringLiteral(ZARNAK_RUN_PROBE),
                               {QStringLiteral("-style"), QStringLiteral("Windows"), given}, true);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.out.split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 3) << run.out.toStdString() << run.err.toStdString();
  EXPECT_EQ(lines[0], given);
  EXPECT_EQ(lines[1].toLower(), QStringLiteral("windows"));
  EXPECT_EQ(lines[2], QString::number(testing::kFixtureStars.size()));
}

// Started with no FOLDER in a folder that holds the zone files, the window searches that folder
// (on Linux; on Windows the documented drive stays). A folder without them is no start place:
// the documented default stays, which the drive dialog's tests see.
TEST(CommandLine, AStartFolderHoldingTheZoneFilesIsThePlaceInForce) {
  TempDir zones, empty, halves;
  testing::WriteFixtureCatalogue(zones);
  // A star file without its index is no catalogue.
  std::filesystem::copy_file(zones.path() / "zone0900.cat", halves.path() / "zone0900.cat");
  const struct {
    const char* name;
    TempDir* folder;
    bool holds;
  } cases[] = {{"the zone files", &zones, true},
               {"no files", &empty, false},
               {"a star file alone", &halves, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = QString::fromStdString(TempDir::Utf8(c.folder->path()));
    EXPECT_EQ(HoldsZoneFiles(folder), c.holds);
  }
  if (!testing::kStartFolderWithZonesIsThePlace) return;
  const QString folder = QString::fromStdString(TempDir::Utf8(zones.path()));
  const Finished run = Started(QStringLiteral(ZARNAK_RUN_PROBE), {}, true, folder);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.out.split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 3) << run.out.toStdString() << run.err.toStdString();
  EXPECT_EQ(lines[0], QDir::toNativeSeparators(QDir(folder).canonicalPath()));
  EXPECT_EQ(lines[2], QString::number(testing::kFixtureStars.size()));
}

}  // namespace
}  // namespace zarnak
