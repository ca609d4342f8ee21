// The Create Catalog command against the recording platform: what the user sees, in which
// order, and what ends up on disk.
#include "export/create_catalog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/star_row.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

namespace fs = std::filesystem;

// A window with a real banner label, recording every show and hide, and what the file held at
// each of them.
class TestScreen : public ExportScreen {
 public:
  TestScreen() : banner(&window) {
    banner.setText("Creating catalog...");
    banner.hide();
    window.show();
  }

  const RowStore& Rows() const override { return rows; }
  char Decimal() const override { return decimal; }
  void ShowCreatingBanner(bool visible) override {
    banner.setVisible(visible);
    events.push_back(visible ? "banner on" : "banner off");
    if (!watched.empty()) filesAtBanner.push_back(TempDir::ReadFile(watched));
  }
  QWidget* DialogParent() override { return &window; }

  QWidget window;
  QLabel banner;
  RowStore rows;
  char decimal = '.';
  std::vector<std::string> events;
  std::string watched;  // the file to look at whenever the banner changes
  std::vector<std::string> filesAtBanner;
};

// The recording platform, with every box and dialog noted in the screen's event list along
// with whether the banner was visible behind it.
struct Harness {
  Harness() {
    platform.onSaveDialog = [this](const SaveFileRequest&) {
      screen.events.push_back(screen.banner.isVisible() ? "dialog over banner" : "dialog");
    };
    platform.onMessage = [this](const FakePlatform::Message& m) {
      screen.events.push_back(
          std::string(screen.banner.isVisible() ? "message over banner: " : "message: ") +
          m.text.toStdString());
    };
  }
  void Run() { CreateCatalog(screen, platform, Crear); }

  TestScreen screen;
  FakePlatform platform;
  SaveFileRequest Crear{"Create catalog...", "*.txt", "*.txt", "txt"};
};

const ZoneRecord kStar{20'000'000, 48'693'900, 12'150'175};
constexpr const char* kFile =
    "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n"
    "03h  42m  13.33s    +45g  15m  39.00s   15.0    17.5  \r\n";

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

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
  EXPECT_EQ(h.Crear.initialName, "*.txt");
  EXPECT_TRUE(h.platform.busyHistory.empty());
}

TEST(CreateCatalog, DialogHasTheSettingsOfCrearAndACancelDoesNothing) {
  TempDir dir;
  Harness h;
  h.screen.rows.Append(kStar);
  h.platform.saveAnswers = {std::nullopt};
  h.Run();
  ASSERT_EQ(h.platform.saveRequests.size(), 1u);
  const SaveFileRequest& asked = h.platform.saveRequests[0];
  EXPECT_EQ(asked.title, "Create catalog...");
  EXPECT_EQ(asked.filter, "*.txt");
  EXPECT_EQ(asked.initialName, "*.txt");
  EXPECT_EQ(asked.defaultExtension, "txt");
  EXPECT_TRUE(h.platform.messages.empty());
  EXPECT_EQ(h.screen.events, std::vector<std::string>{"dialog"});
  EXPECT_EQ(h.Crear.initialName, "*.txt");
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
  h.platform.saveAnswers = {first, std::nullopt, missing, std::nullopt, second, std::nullopt};
  for (int i = 0; i < 6; ++i) h.Run();
  std::vector<QString> offered;
  for (const SaveFileRequest& r : h.platform.saveRequests) offered.push_back(r.initialName);
  EXPECT_EQ(offered, (std::vector<QString>{"*.txt", first, first, missing, missing, second}));
  EXPECT_EQ(h.Crear.initialName, second);
  EXPECT_EQ(dir.Read("first.txt"), kFile);
  EXPECT_EQ(dir.Read("second.txt"), kFile);
  EXPECT_EQ(h.platform.messages.size(), 1u);  // the missing folder's
}

TEST(CreateCatalog, NameWithoutExtensionGetsTheDefaultOne) {
  struct Case {
    const char* typed;
    const char* written;
  };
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
    fs::create_directory(dir.path() / "sky.d");
    Harness h;
    h.screen.rows.Append(kStar);
    h.platform.saveAnswers = {Q(dir.File(c.typed)), std::nullopt};
    h.Run();
    h.Run();
    EXPECT_EQ(dir.Read(c.written), kFile);
    EXPECT_FALSE(std::string(c.typed) != c.written && fs::exists(dir.File(c.typed)));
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
    h.screen.watched = path;
    h.platform.saveAnswers = {Q(path)};
    h.Run();
    ASSERT_EQ(h.screen.events.size(), c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      if (c.events[i].empty())
        EXPECT_EQ(h.screen.events[i].rfind(failedMessage, 0), 0u) << h.screen.events[i];
      else
        EXPECT_EQ(h.screen.events[i], c.events[i]);
    }
    EXPECT_FALSE(h.screen.banner.isVisible());
    // Nothing in the file when the banner came up; the whole file by the time it went down.
    ASSERT_EQ(h.screen.filesAtBanner.size(), 2u);
    EXPECT_EQ(h.screen.filesAtBanner[0], "");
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
  EXPECT_EQ(h.platform.messages[0].text,
            "The archive \"" + QDir::toNativeSeparators(path) + "\" could not be created: " +
                QString::fromStdString(SystemReason(Cause::NoSuchFolder)) +
                ". No file was changed.");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CreateCatalog, ExistingFileIsReplacedWithoutAQuestion) {
  TempDir dir;
  dir.Write("stars.txt", "an older, longer list than this one\r\n" + std::string(500, '-'));
  Harness h;
  h.screen.rows.Append(kStar);
  h.platform.saveAnswers = {Q(dir.File("stars.txt"))};
  h.Run();
  EXPECT_TRUE(h.platform.messages.empty());
  EXPECT_EQ(dir.Read("stars.txt"), kFile);
}

// The window's export writes through the same writer as zarnak-query --output: a FIFO gets the
// list and stays a FIFO, a file with a second name stays one file, a dangling link makes the
// file it names, and a link loop is reported with the system's reason.
TEST(CreateCatalog, PipesLinksAndSecondNamesStayWhatTheyWere) {
  struct Case {
    const char* name;
    const char* chosen;   // what the dialog answers, in the test's folder
    const char* reads;    // the file that must hold the list afterwards, or nullptr
    const char* message;  // the box's reason, or nullptr
  };
  const Case cases[] = {
      {"a FIFO", "fifo.txt", nullptr, nullptr},
      {"a file with a second name", "stars.txt", "other.txt", nullptr},
      {"a dangling link", "dangling.txt", "new.txt", nullptr},
      {"a link loop", "loop.txt", nullptr, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("stars.txt", "old\r\n");
    ASSERT_EQ(::link(dir.File("stars.txt").c_str(), dir.File("other.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0644), 0);
    fs::create_symlink("new.txt", dir.path() / "dangling.txt");
    fs::create_symlink("loop.txt", dir.path() / "loop.txt");
    // The FIFO's reader, open before the export so that the export finds one.
    const int reader = ::open(dir.File("fifo.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Harness h;
    h.screen.rows.Append(kStar);
    h.platform.saveAnswers = {Q(dir.File(c.chosen))};
    h.Run();
    if (c.message == nullptr) {
      EXPECT_TRUE(h.platform.messages.empty());
    } else {
      ASSERT_EQ(h.platform.messages.size(), 1u);
      EXPECT_NE(h.platform.messages[0].text.toStdString().find(c.message), std::string::npos)
          << h.platform.messages[0].text.toStdString();
    }
    char buffer[4096];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
              std::string(c.reads == nullptr && c.message == nullptr ? kFile : ""));
    if (c.reads != nullptr) {
      EXPECT_EQ(dir.Read(c.reads), kFile);
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.path() / "fifo.txt")));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.txt"));
    EXPECT_EQ(fs::hard_link_count(dir.path() / "stars.txt"), 2u);
  }
}

TEST(CreateCatalog, RowsUseTheScreensDecimalSymbolAndTheListIsUnchanged) {
  TempDir dir;
  Harness h;
  h.screen.decimal = ',';
  const std::vector<ZoneRecord> records = {kStar, {0, 0, MagnitudeWord(1, 1, 999, 0)}, kStar};
  for (const ZoneRecord& r : records) h.screen.rows.Append(r);
  h.platform.saveAnswers = {Q(dir.File("comma.txt"))};
  h.Run();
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
