// The list writer on real files: the bytes it writes, and what stays on disk when it fails.
#include "export/list_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/star_row.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeaderLine = "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n";

// RA field 20 000 000, SPD field 48 693 900, blue 15.0, red 17.5.
const ZoneRecord kStar{20'000'000, 48'693'900, 12'150'175};
// The same place, blue unreliable (25.1), red 9.9.
const ZoneRecord kUnreliableBlue{20'000'000, 48'693'900, MagnitudeWord(1, 12, 251, 99)};

void Fill(RowStore& rows, const std::vector<ZoneRecord>& records) {
  for (const ZoneRecord& r : records) rows.Append(r);
}

// Rows of every kind the layout has, repeated to `count`.
void FillVaried(RowStore& rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    rows.Append({static_cast<std::uint32_t>(i * 2357 % 129'600'000),
                 static_cast<std::uint32_t>(i * 7919 % 64'800'001),
                 MagnitudeWord(1, 7, static_cast<std::uint32_t>(i % 300),
                               static_cast<std::uint32_t>((i * 7) % 300))});
}

// The file the writer should make, built line by line from the row text.
std::string Expected(const RowStore& rows, char decimal = '.') {
  std::string text = kHeaderLine;
  for (std::size_t i = 0; i < rows.size(); ++i)
    text += FormatStarRow(DecodeZoneRecord(rows[i]), decimal) + "\r\n";
  return text;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(ListWriter, OneRowGivesExactlyTwoLinesEachEndedByCrLf) {
  struct Case {
    const char* name;
    char decimal;
    const char* row;
  };
  const Case cases[] = {
      {"point", '.', "03h  42m  13.33s    +45g  15m  39.00s   15.0    17.5  "},
      {"comma", ',', "03h  42m  13,33s    +45g  15m  39,00s   15,0    17,5  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RowStore rows;
    rows.Append(kStar);
    const WriteOutcome outcome =
        WriteStarList(dir.File("one.txt"), rows, WriteOptions{.decimal = c.decimal});
    ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
    EXPECT_EQ(dir.Read("one.txt"), std::string(kHeaderLine) + c.row + "\r\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"one.txt"});
  }
}

TEST(ListWriter, HeaderIsTheFiftyOneCharacterLineNotTheListHeading) {
  TempDir dir;
  RowStore rows;
  Fill(rows, {kStar, kStar});
  ASSERT_EQ(WriteStarList(dir.File("h.txt"), rows).status, WriteStatus::Written);
  const std::string text = dir.Read("h.txt");
  const std::string firstLine = text.substr(0, text.find("\r\n"));
  EXPECT_EQ(firstLine.size(), 51u);
  EXPECT_EQ(firstLine, "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red");
  EXPECT_NE(firstLine, "   R.A. (2000.0)           Dec. (2000.0)       Blue    Red");
  // "Blue" and "Red" stand over the first digit of each magnitude.
  const std::string row = text.substr(53, 54);
  EXPECT_EQ(firstLine.find("Blue"), 40u);
  EXPECT_EQ(firstLine.find("Red"), 48u);
  EXPECT_EQ(row.substr(40, 4), "15.0");
  EXPECT_EQ(row.substr(48, 4), "17.5");
  EXPECT_EQ(text.size(), 53u + 2 * 56u);  // nothing after the last line end
}

TEST(ListWriter, UnreliableMagnitudeKeepsItsComma) {
  for (const char decimal : {'.', ','}) {
    SCOPED_TRACE(decimal);
    TempDir dir;
    RowStore rows;
    rows.Append(kUnreliableBlue);
    ASSERT_EQ(WriteStarList(dir.File("u.txt"), rows, WriteOptions{.decimal = decimal}).status,
              WriteStatus::Written);
    const std::string text = dir.Read("u.txt");
    EXPECT_EQ(text.substr(53 + 38, 16), std::string("  --,-    09") + decimal + "9  ");
  }
}

TEST(ListWriter, ExportingTwiceToOnePathLeavesOneCopy) {
  TempDir dir;
  RowStore rows;
  Fill(rows, {kStar, kUnreliableBlue, kStar});
  const std::string path = dir.File("twice.txt");
  ASSERT_EQ(WriteStarList(path, rows).status, WriteStatus::Written);
  ASSERT_EQ(WriteStarList(path, rows).status, WriteStatus::Written);
  EXPECT_EQ(dir.Read("twice.txt"), Expected(rows));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"twice.txt"});
}

TEST(ListWriter, ReplacesALongerFileWholeAndKeepsItsMode) {
  TempDir dir;
  dir.Write("old.txt", std::string(100'000, 'x'));
  fs::permissions(dir.File("old.txt"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RowStore rows;
  rows.Append(kStar);
  ASSERT_EQ(WriteStarList(dir.File("old.txt"), rows).status, WriteStatus::Written);
  EXPECT_EQ(dir.Read("old.txt"), Expected(rows));
  EXPECT_EQ(fs::status(dir.File("old.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ListWriter, NewFileGetsTheUsualModeNotAPrivateOne) {
  TempDir dir;
  RowStore rows;
  rows.Append(kStar);
  const mode_t mask = ::umask(022);
  const WriteOutcome outcome = WriteStarList(dir.File("new.txt"), rows);
  ::umask(mask);
  ASSERT_EQ(outcome.status, WriteStatus::Written);
  EXPECT_EQ(fs::status(dir.File("new.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(ListWriter, ManyRowsAcrossBufferBoundariesMatchRowByRow) {
  // More than 8 MiB of lines, so the buffer is written several times and rows meet its ends.
  TempDir dir;
  RowStore rows;
  FillVaried(rows, 400'000);
  for (const char decimal : {'.', ','}) {
    ASSERT_EQ(WriteStarList(dir.File("many.txt"), rows, WriteOptions{.decimal = decimal}).status,
              WriteStatus::Written);
    const std::string text = dir.Read("many.txt");
    EXPECT_EQ(text.size(), 53u + 400'000u * 56u);
    EXPECT_TRUE(text == Expected(rows, decimal)) << "decimal " << decimal;
  }
}

TEST(ListWriter, WritesAPathWithoutAFolderIntoTheCurrentOne) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList("here.txt", rows);
  fs::current_path(before);
  ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
  EXPECT_EQ(dir.Read("here.txt"), Expected(rows));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"here.txt"});
}

TEST(ListWriter, WritesThroughALinkToTheFileItNames) {
  TempDir dir;
  dir.Write("real.txt", "old");
  fs::create_symlink(dir.File("real.txt"), dir.File("link.txt"));
  RowStore rows;
  rows.Append(kStar);
  ASSERT_EQ(WriteStarList(dir.File("link.txt"), rows).status, WriteStatus::Written);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(dir.Read("real.txt"), Expected(rows));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"link.txt", "real.txt"}));
}

// A fault half-way, at every kind of place: before the header, inside it, inside a row, at
// and around the end of a full buffer, one byte before the end.
TEST(ListWriter, FailureHalfWayLeavesThePreviousFileByteForByte) {
  constexpr std::size_t kRows = 300'000;  // about 16.8 MB: more than two buffers
  const std::uint64_t size = 53 + kRows * 56;
  const std::uint64_t buffer = std::uint64_t{8} << 20;
  const std::uint64_t faults[] = {0, 1, 52, 53, 100, buffer - 1, buffer, buffer + 1, size - 1};
  RowStore rows;
  FillVaried(rows, kRows);
  for (const bool hadFile : {true, false}) {
    for (const std::uint64_t fault : faults) {
      SCOPED_TRACE(::testing::Message()
                   << "fault after " << fault << " bytes, previous file " << hadFile);
      TempDir dir;
      const std::string previous = "the list of last week\r\nwith two lines\r\n";
      if (hadFile) dir.Write("stars.txt", previous);
      const WriteOutcome outcome =
          WriteStarList(dir.File("stars.txt"), rows, WriteOptions{.failAfterBytes = fault});
      EXPECT_EQ(outcome.status, WriteStatus::Failed);
      EXPECT_EQ(outcome.reason, "No space left on device");
      if (hadFile) {
        EXPECT_EQ(dir.Read("stars.txt"), previous);
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
      } else {
        EXPECT_TRUE(Names(dir.path()).empty());
      }
    }
  }
  // The same fault one byte past the end is no fault.
  TempDir dir;
  ASSERT_EQ(WriteStarList(dir.File("s.txt"), rows, WriteOptions{.failAfterBytes = size}).status,
            WriteStatus::Written);
  EXPECT_EQ(fs::file_size(dir.File("s.txt")), size);
}

// The system itself refusing to let the file grow past a limit, half-way through the list.
TEST(ListWriter, FileSizeLimitOfTheSystemHalfWayLeavesThePreviousFile) {
  TempDir dir;
  const std::string previous = "previous\r\n";
  dir.Write("stars.txt", previous);
  RowStore rows;
  FillVaried(rows, 200'000);  // 11 MB
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 9 << 20;  // past the first buffer, inside the second
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const WriteOutcome outcome = WriteStarList(dir.File("stars.txt"), rows);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(outcome.status, WriteStatus::Failed);
  EXPECT_EQ(outcome.reason, "File too large");
  EXPECT_EQ(dir.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
}

// A small file system of its own, in a mount namespace of this process only: a real full disk
// and a real read-only disk. Needs the right to mount; skipped where there is none.
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("zarnak-test", dir_.str().c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount(dir_.str().c_str());
  }
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(SmallFileSystem, FullDiskHalfWayLeavesThePreviousFile) {
  const std::string previous = "previous list\r\n";
  dir_.Write("stars.txt", previous);
  RowStore rows;
  FillVaried(rows, 2000);  // 112 KB into 64 KB
  const WriteOutcome outcome = WriteStarList(dir_.File("stars.txt"), rows);
  EXPECT_EQ(outcome.status, WriteStatus::Failed);
  EXPECT_EQ(outcome.reason, "No space left on device");
  EXPECT_EQ(dir_.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"stars.txt"});

  // What fits is written, and replaces the file.
  RowStore few;
  FillVaried(few, 100);
  ASSERT_EQ(WriteStarList(dir_.File("stars.txt"), few).status, WriteStatus::Written);
  EXPECT_EQ(dir_.Read("stars.txt"), Expected(few));
}

TEST_F(SmallFileSystem, ReadOnlyDiskLeavesThePreviousFile) {
  const std::string previous = "previous list\r\n";
  dir_.Write("stars.txt", previous);
  ASSERT_EQ(::mount(nullptr, dir_.str().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << strerror(errno);
  RowStore rows;
  rows.Append(kStar);
  for (const char* name : {"stars.txt", "other.txt"}) {
    SCOPED_TRACE(name);
    const WriteOutcome outcome = WriteStarList(dir_.File(name), rows);
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, "Read-only file system");
  }
  EXPECT_EQ(dir_.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"stars.txt"});
}

// Sets or clears the file's immutable flag; false where the file system has none or the
// process may not set it.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Runs `write` as an ordinary user (in a child process when this one is the superuser, whom
// file modes do not stop) and returns its outcome: 0 refused as write-protected, 1 written,
// 2 anything else.
int AsOrdinaryUser(const std::function<WriteOutcome()>& write) {
  auto code = [](const WriteOutcome& o) {
    if (o.status == WriteStatus::Written) return 1;
    return o.status == WriteStatus::Failed && o.reason == "Permission denied" ? 0 : 2;
  };
  if (::geteuid() != 0) return code(write());
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(code(write()));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

// Renaming over a file needs only the right to write its folder; the file's own protection
// must hold all the same.
TEST(ListWriter, FileWriteProtectedByItsModeIsReportedAndLeftAsItWas) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // anyone may create and rename files here
  const std::string previous = "protected\r\n";
  dir.Write("stars.txt", previous);
  fs::permissions(dir.File("stars.txt"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RowStore rows;
  rows.Append(kStar);
  EXPECT_EQ(AsOrdinaryUser([&] { return WriteStarList(dir.File("stars.txt"), rows); }), 0);
  EXPECT_EQ(dir.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
  // Beside it, a new file is written: the folder itself is open to the same user.
  EXPECT_EQ(AsOrdinaryUser([&] { return WriteStarList(dir.File("other.txt"), rows); }), 1);
  EXPECT_EQ(dir.Read("other.txt"), Expected(rows));
}

TEST(ListWriter, ImmutableFileIsReportedAndLeftAsItWas) {
  TempDir dir;
  const std::string previous = "protected\r\n";
  dir.Write("stars.txt", previous);
  if (!SetImmutable(dir.File("stars.txt"), true)) GTEST_SKIP() << "no immutable flag here";
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList(dir.File("stars.txt"), rows);
  SetImmutable(dir.File("stars.txt"), false);
  EXPECT_EQ(outcome.status, WriteStatus::Failed);
  EXPECT_EQ(outcome.reason, "Operation not permitted");
  EXPECT_EQ(dir.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
}

TEST(ListWriter, FolderProblemsAreFailuresWithTheSystemsReason) {
  struct Case {
    const char* name;
    const char* path;  // inside the test's folder, which holds the file "file" and folder "sub"
    const char* reason;
  };
  const Case cases[] = {
      {"folder does not exist", "missing/stars.txt", "No such file or directory"},
      {"a file in place of the folder", "file/stars.txt", "Not a directory"},
      {"the name of a folder", "sub", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("file", "a file");
    fs::create_directory(dir.path() / "sub");
    RowStore rows;
    rows.Append(kStar);
    const WriteOutcome outcome = WriteStarList(dir.File(c.path), rows);
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"file", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
    EXPECT_EQ(dir.Read("file"), "a file");
  }
}

TEST(ListWriter, InvalidNamesCreateNothing) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"the dialog's pattern as it stands", "*.txt"},
      {"a question mark", "star?.txt"},
      {"no name at all", ""},
      {"a folder separator at the end", "stars/"},
      {"a control character", "sta\trs.txt"},
      {"the folder itself", "."},
      {"the folder above", ".."},
      {"longer than a name can be", std::string(300, 'n') + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RowStore rows;
    rows.Append(kStar);
    const WriteOutcome outcome = WriteStarList(dir.str() + "/" + c.file, rows);
    EXPECT_EQ(outcome.status, WriteStatus::InvalidName) << outcome.reason;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(ListWriter, LongestNameThatFitsIsWritten) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".txt";  // 255, the most a name may have
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList(dir.File(name), rows);
  ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{name});
}

}  // namespace
}  // namespace zarnak::testing
