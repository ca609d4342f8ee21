// The Create Catalog command on a POSIX system: a FIFO, a file with a second name and links
// stay what they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/export/create_catalog_fixture.h"

namespace zarnak::testing {
namespace {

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

}  // namespace
}  // namespace zarnak::testing
