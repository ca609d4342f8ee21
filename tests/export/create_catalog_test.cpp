// The Create Catalog command against the recording platform: what the user sees, in which
// order, and what ends up on disk.
#include "export/create_catalog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/star_row.h"
#include "tests/export/create_catalog_fixture.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

// With no rows the command stops before it asks for anything: the events hold the message alone,
// so neither the dialog nor the banner came up.
TEST(CreateCatalog, EmptyListShowsItsMessageAndOpensNoDialog) {
  Harness h;
  h.Run();
  ASSERT_EQ(h.platform.messages.size(), 1u);
  EXPECT_EQ(h.platform.messages[0].icon, MessageIcon::Stop);
  EXPECT_EQ(h.platform.messages[0].text, "There should be stars in the list...");
  EXPECT_EQ(h.platform.messages[0].title, "Error!!!");
  EXPECT_TRUE(h.platform.saveRequests.empty());
  EXPECT_EQ(h.screen.events,
            std::vector<std::string>{"message: There should be stars in the list..."});
  // No path was chosen, so the request still carries its pattern for the next run.
  EXPECT_EQ(h.saveRequest.initialName, "*.txt");
  EXPECT_TRUE(h.platform.busyHistory.empty());
}

TEST(CreateCatalog, DialogHasTheSettingsOfTheSaveRequestAndACancelDoesNothing) {
  TempDir dir;
  Harness h;
  h.screen.rows.Append(kStar);
  // An empty answer is a cancelled dialog.
  h.platform.saveAnswers = {std::nullopt};
  h.Run();
  ASSERT_EQ(h.platform.saveRequests.size(), 1u);
  const SaveFileRequest& asked = h.platform.saveRequests[0];
  EXPECT_EQ(asked.title, "Create catalog...");
  EXPECT_EQ(asked.filter, "*.txt");
  EXPECT_EQ(asked.initialName, "*.txt");
  EXPECT_EQ(asked.defaultExtension, "txt");
  EXPECT_TRUE(h.platform.messages.empty());
  // The list is compared whole, so it also shows that the banner is not raised until a path has
  // been chosen.
  EXPECT_EQ(h.screen.events, std::vector<std::string>{"dialog"});
  EXPECT_EQ(h.saveRequest.initialName, "*.txt");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_FALSE(h.screen.banner.isVisible());
}

// Also a path whose write failed is offered again.
TEST(CreateCatalog, NextDialogOpensOnTheLastChosenPathAfterACancelOrAFailure) {
  TempDir dir;
  Harness h;
  h.screen.rows.Append(kStar);
  const QString first = Q(dir.File("first.txt"));
  const QString missing = Q(dir.File("missing/stars.txt"));
  const QString second = Q(dir.File("second.txt"));
  // Each run takes one answer, and its dialog opens on whatever the run before left in
  // initialName. Run 1 offers "*.txt" and gets first; run 2 offers first and is cancelled, so run
  // 3 offers first again and gets missing. That write fails, yet runs 4 and 5 still offer missing;
  // run 5 gets second, which run 6 offers.
  h.platform.saveAnswers = {first, std::nullopt, missing, std::nullopt, second, std::nullopt};
  for (int i = 0; i < 6; ++i) h.Run();
  std::vector<QString> offered;
  for (const SaveFileRequest& r : h.platform.saveRequests) offered.push_back(r.initialName);
  EXPECT_EQ(offered, (std::vector<QString>{"*.txt", first, first, missing, missing, second}));
  EXPECT_EQ(h.saveRequest.initialName, second);
  EXPECT_EQ(dir.Read("first.txt"), kFile);
  EXPECT_EQ(dir.Read("second.txt"), kFile);
  EXPECT_EQ(h.platform.messages.size(), 1u);  // the missing folder's
}

TEST(CreateCatalog, NameWithoutExtensionGetsTheDefaultOne) {
  struct Case {
    const char* typed;
    const char* written;
  };
  // An extension that was typed is kept as it is, whatever it is and in its own case: only "stars"
  // and "sky.d/stars", whose last part has no dot, get ".txt" added.
  const Case cases[] = {
      {"stars", "stars.txt"},
      {"stars.txt", "stars.txt"},
      {"stars.TXT", "stars.TXT"},
      {"stars.dat", "stars.dat"},
      {"m31.field", "m31.field"},
      {"sky.d/stars", "sky.d/stars.txt"},  // a dot in the folder's name is no extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    // Made for every case, though only the last writes into it; without the folder that case would
    // fail for another reason than the one tested.
    fs::create_directory(dir.path() / "sky.d");
    Harness h;
    h.screen.rows.Append(kStar);
    h.platform.saveAnswers = {Q(dir.File(c.typed)), std::nullopt};
    h.Run();
    // The second run is cancelled and writes nothing; it is there to show which name the next
    // dialog offers.
    h.Run();
    EXPECT_EQ(dir.Read(c.written), kFile);
    // Checks only the cases where the two names differ: after typing "stars" there must be
    // stars.txt and no stars beside it. Where they are equal the first half is false and the check
    // passes.
    EXPECT_FALSE(std::string(c.typed) != c.written && fs::exists(dir.File(c.typed)));
    // The completed path is remembered, not the typed one, so "stars" comes back as "stars.txt".
    EXPECT_EQ(h.platform.saveRequests[1].initialName, Q(dir.File(c.written)));
  }
}

// The banner comes up after the dialog, stays up while the file is written and while a box
// reports a failure, and is hidden at the end of every way through.
TEST(CreateCatalog, BannerIsVisibleWhileTheFileIsWrittenAndHiddenAfterOnEveryPath) {
  struct Case {
    const char* name;
    const char* file;  // the answer of the dialog, inside the test's folder
    bool written;
    // An empty entry stands for a message that starts with failedMessage, since its full text
    // depends on the temporary folder and the system.
    std::vector<std::string> events;
  };
  const std::string failedMessage = "message over banner: The archive \"";
  const Case cases[] = {
      {"written", "stars.txt", true, {"dialog", "banner on", "banner off"}},
      {"invalid name",
       "*.txt",
       false,
       {"dialog", "banner on", "message over banner: The archive should have a valid name...",
        "banner off"}},
      {"folder does not exist",
       "missing/stars.txt",
       false,
       {"dialog", "banner on", "", "banner off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Harness h;
    h.screen.rows.Append(kStar);
    const std::string path = dir.File(c.file);
    // Set before the run, because the file's content is noted at the moments the banner changes.
    h.screen.watched = path;
    h.platform.saveAnswers = {Q(path)};
    h.Run();
    // Stops the case when the counts differ, as the loop below reads both lists by one index.
    ASSERT_EQ(h.screen.events.size(), c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      // rfind from position 0 can match only at the very start, so a result of 0 means the event
      // begins with failedMessage.
      if (c.events[i].empty())
        EXPECT_EQ(h.screen.events[i].rfind(failedMessage, 0), 0u) << h.screen.events[i];
      else
        EXPECT_EQ(h.screen.events[i], c.events[i]);
    }
    EXPECT_FALSE(h.screen.banner.isVisible());
    // Nothing in the file when the banner came up; the whole file by the time it went down.
    ASSERT_EQ(h.screen.filesAtBanner.size(), 2u);
    EXPECT_EQ(h.screen.filesAtBanner[0], "");
    // A file that was never made also reads as empty, so the two failing cases expect "" here.
    EXPECT_EQ(h.screen.filesAtBanner[1], c.written ? kFile : "");
    EXPECT_TRUE(h.platform.busyHistory.empty()) << "the pointer is not changed";
  }
}

TEST(CreateCatalog, FolderThatDoesNotExistIsReportedNamingTheFileAndTheReason) {
  TempDir dir;
  Harness h;
  h.screen.rows.Append(kStar);
  const QString path = Q(dir.File("missing/stars.txt"));
  h.platform.saveAnswers = {path};
  h.Run();
  ASSERT_EQ(h.platform.messages.size(), 1u);
  EXPECT_EQ(h.platform.messages[0].icon, MessageIcon::Stop);
  EXPECT_EQ(h.platform.messages[0].title, "Error!!!");
  // The reason is looked up by its cause rather than spelled out, because its wording belongs to
  // the system the test runs on.
  EXPECT_EQ(h.platform.messages[0].text,
            "The archive \"" + QDir::toNativeSeparators(path) + "\" could not be created: " +
                QString::fromStdString(SystemReason(Cause::NoSuchFolder)) +
                ". No file was changed.");
  // The missing folder is not created on the way either.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CreateCatalog, ExistingFileIsReplacedWithoutAQuestion) {
  TempDir dir;
  // The old file has over 500 bytes and the new one, a header and one row, only 109, so a write
  // that did not cut the old content off would leave dashes at the end.
  dir.Write("stars.txt", "an older, longer list than this one\r\n" + std::string(500, '-'));
  Harness h;
  h.screen.rows.Append(kStar);
  h.platform.saveAnswers = {Q(dir.File("stars.txt"))};
  h.Run();
  EXPECT_TRUE(h.platform.messages.empty());
  EXPECT_EQ(dir.Read("stars.txt"), kFile);
}

TEST(CreateCatalog, RowsUseTheScreensDecimalSymbolAndTheListIsUnchanged) {
  TempDir dir;
  Harness h;
  h.screen.decimal = ',';
  // The middle record holds the lowest positions: SPD counts hundredths of an arcsecond from the
  // south pole, so 0 prints as -90g, while 48 693 900 is 135g 15m 39.00s, less 90 gives +45g. Blue
  // 999 prints as "--,-" and red 0 as "00,0". The same star comes twice to show that duplicates
  // are kept, in list order.
  const std::vector<ZoneRecord> records = {kStar, {0, 0, MagnitudeWord(1, 1, 999, 0)}, kStar};
  for (const ZoneRecord& r : records) h.screen.rows.Append(r);
  h.platform.saveAnswers = {Q(dir.File("comma.txt"))};
  h.Run();
  // Only the rows follow the decimal symbol; the header keeps the point in "2000.0".
  EXPECT_EQ(dir.Read("comma.txt"),
            "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n"
            "03h  42m  13,33s    +45g  15m  39,00s   15,0    17,5  \r\n"
            "00h  00m  00,00s    -90g  00m  00,00s   --,-    00,0  \r\n"
            "03h  42m  13,33s    +45g  15m  39,00s   15,0    17,5  \r\n");
  ASSERT_EQ(h.screen.rows.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(h.screen.rows[i].ra, records[i].ra);
    EXPECT_EQ(h.screen.rows[i].spd, records[i].spd);
    EXPECT_EQ(h.screen.rows[i].mag, records[i].mag);
  }
}

}  // namespace
}  // namespace zarnak::testing
