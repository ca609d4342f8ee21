// Writes pictures of the windows for a person to look at beside their layout tables:
// main_window-idle.png, main_window-searching.png (taken inside a search, banner up) and
// about_box.png, in the build folder. The test checks that each was written at the window's size.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "app/about_box.h"
#include "tests/app/app_fixture.h"

namespace zarnak {
namespace {

using testing::ProgramWindow;
using testing::Star;
using testing::TempDir;
using testing::WriteZone;

QString ShotPath(const char* name) {
  return QDir(QStringLiteral(ZARNAK_SCREENSHOT_DIR)).filePath(QString::fromLatin1(name));
}

void Save(QWidget& window, const char* name) {
  const QString path = ShotPath(name);
  ASSERT_TRUE(window.grab().save(path, "PNG")) << path.toStdString();
  const QImage written(path);
  EXPECT_EQ(written.size(), window.size() * window.devicePixelRatio()) << name;
}

TEST(Screenshots, MainWindowIdleAndSearchingAndTheAboutBox) {
  // Two zones of stars, so the picture inside the search shows the first zone's rows.
  TempDir dir;
  for (int zone : {825, 900}) {
    std::vector<ZoneRecord> records;
    for (std::uint32_t i = 0; i < 40; ++i)
      records.push_back(Star(i * 3'000'000 + 12'345,
                             static_cast<std::uint32_t>(zone) * 36'000 + 5'000 + i * 1'000,
                             100 + i * 3, i % 7 == 0 ? 999 : 90 + i * 2));
    WriteZone(dir, zone, records);
  }
  ProgramWindow w;
  w.ShowActive();
  Save(w.form, "main_window-idle.png");

  w.state.catalogRoot = dir.str();
  w.state.queryWindow = {0, 24, -7.5, 7.4, 25, -2};
  int insertions = 0;
  bool bannerInPicture = false;
  QObject::connect(&w.form.listModel(), &QAbstractItemModel::rowsInserted, [&] {
    if (++insertions != 2) return;
    bannerInPicture = w.form.searchingBanner.isVisible();
    Save(w.form, "main_window-searching.png");
  });
  w.form.ReadCatalogClicked();
  EXPECT_EQ(insertions, 2);
  EXPECT_TRUE(bannerInPicture);

  w.form.AboutClicked();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.aboutBox()));
  Save(*w.form.aboutBox(), "about_box.png");
}

}  // namespace
}  // namespace zarnak
