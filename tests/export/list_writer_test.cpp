// The list writer on real files: the bytes it writes, and what stays on disk when it fails.
#include "export/list_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/export/list_writer_fixture.h"
#include "tests/support/system_reason.h"

namespace zarnak::testing {
namespace {

// The whole file is compared, so a missing last line end or an extra one would show, and so would
// a decimal symbol that reached the header.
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
    // The list is alone in its folder: no temporary file is left beside it.
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"one.txt"});
  }
}

// The heading shown above the list on screen has wider gaps; the file has a line of its own, and
// the two must not be swapped.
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
  // Columns count from 0 in both lines, so equal positions mean that the words and the digits line
  // up.
  EXPECT_EQ(firstLine.find("Blue"), 40u);
  EXPECT_EQ(firstLine.find("Red"), 48u);
  EXPECT_EQ(row.substr(40, 4), "15.0");
  EXPECT_EQ(row.substr(48, 4), "17.5");
  // The header takes 51 characters and CR LF, 53 bytes; a row takes 54 and CR LF, 56 bytes. Two
  // rows make 165 in all.
  EXPECT_EQ(text.size(), 53u + 2 * 56u);  // nothing after the last line end
}

// The comma in "--,-" belongs to the mark for an unreliable value and is no decimal symbol, so it
// stays a comma when the symbol is a point.
TEST(ListWriter, UnreliableMagnitudeKeepsItsComma) {
  for (const char decimal : {'.', ','}) {
    SCOPED_TRACE(decimal);
    TempDir dir;
    RowStore rows;
    rows.Append(kUnreliableBlue);
    ASSERT_EQ(WriteStarList(dir.File("u.txt"), rows, WriteOptions{.decimal = decimal}).status,
              WriteStatus::Written);
    const std::string text = dir.Read("u.txt");
    // Skips the 53 bytes of the header and starts at column 38 of the row, two blanks before the
    // blue magnitude; 16 characters reach the row's end at 54. Red 99 gives "09", the symbol and
    // "9".
    EXPECT_EQ(text.substr(53 + 38, 16), std::string("  --,-    09") + decimal + "9  ");
  }
}

// The second export replaces the file and does not append to it. The star listed twice is still
// written twice.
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

TEST(ListWriter, ManyRowsAcrossBufferBoundariesMatchRowByRow) {
  // More than 8 MiB of lines, so the buffer is written several times and rows meet its ends.
  TempDir dir;
  RowStore rows;
  // 400 000 rows make 22 400 053 bytes, between two and three buffers of 8 MiB. The point 8 388
  // 608 bytes into the file falls 35 bytes into a row, so a row is split there.
  FillVaried(rows, 400'000);
  for (const char decimal : {'.', ','}) {
    ASSERT_EQ(WriteStarList(dir.File("many.txt"), rows, WriteOptions{.decimal = decimal}).status,
              WriteStatus::Written);
    const std::string text = dir.Read("many.txt");
    EXPECT_EQ(text.size(), 53u + 400'000u * 56u);
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print two texts of 22 MB.
    EXPECT_TRUE(text == Expected(rows, decimal)) << "decimal " << decimal;
  }
}

TEST(ListWriter, WritesAPathWithoutAFolderIntoTheCurrentOne) {
  TempDir dir;
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. It is put back before the first ASSERT, which
  // could leave the test early and strand the later tests in a folder of this one.
  fs::current_path(dir.path());
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList("here.txt", rows);
  fs::current_path(before);
  ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
  EXPECT_EQ(dir.Read("here.txt"), Expected(rows));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"here.txt"});
}

// A fault half-way, at every kind of place: before the header, inside it, inside a row, at
// and around the end of a full buffer, one byte before the end.
TEST(ListWriter, FailureHalfWayLeavesThePreviousFileByteForByte) {
  constexpr std::size_t kRows = 300'000;  // about 16.8 MB: more than two buffers
  const std::uint64_t size = 53 + kRows * 56;
  // The size of the writer's buffer, repeated here by hand: if the writer's changes, this must
  // follow, or the faults no longer fall at a buffer's end.
  const std::uint64_t buffer = std::uint64_t{8} << 20;
  // 52 cuts the header between its CR and LF, 53 falls exactly after it, and 100 is 47 bytes into
  // the first row.
  const std::uint64_t faults[] = {0, 1, 52, 53, 100, buffer - 1, buffer, buffer + 1, size - 1};
  RowStore rows;
  FillVaried(rows, kRows);
  // Without an earlier file the folder must end up empty, not holding the part that was written.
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
      // The simulated fault is reported with the same reason as a disk that is really full.
      EXPECT_EQ(outcome.reason, SystemReason(Cause::DiskFull));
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
  // The limit now equals the file's length, 16 800 053 bytes, so the last byte still fits; with
  // size - 1 above it did not.
  ASSERT_EQ(WriteStarList(dir.File("s.txt"), rows, WriteOptions{.failAfterBytes = size}).status,
            WriteStatus::Written);
  EXPECT_EQ(fs::file_size(dir.File("s.txt")), size);
}

// Names outside any one code page: written under exactly those names.
TEST(ListWriter, GreekAndCyrillicNamesAreKept) {
  for (const char* name : {"Αστέρια.txt", "звёзды.txt"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    RowStore rows;
    rows.Append(kStar);
    ASSERT_EQ(WriteStarList(dir.File(name), rows).status, WriteStatus::Written);
    // The first write creates the file and the second replaces it, so the name is used in both
    // ways; a garbled one would show as another entry in the folder.
    ASSERT_EQ(WriteStarList(dir.File(name), rows).status, WriteStatus::Written);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{name});
    EXPECT_EQ(dir.Read(name), Expected(rows));
  }
}

TEST(ListWriter, InvalidNamesCreateNothing) {
  struct Case {
    const char* name;
    // A std::string, since the overlong name is put together at run time.
    std::string file;
  };
  // These names are refused for what they are, with a status of their own, unlike the well-formed
  // paths that the system turns down in FolderProblemsAreFailuresWithTheSystemsReason. The
  // overlong one has 304 characters, past the 255 a name may have.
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
    // Joined by hand, so that each name reaches the writer as listed; the empty one leaves the
    // folder's path with a slash at its end.
    const WriteOutcome outcome = WriteStarList(dir.str() + "/" + c.file, rows);
    EXPECT_EQ(outcome.status, WriteStatus::InvalidName) << outcome.reason;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Also catches a temporary file named by adding something to the final name: with 255 characters
// used there is no room for it.
TEST(ListWriter, LongestNameThatFitsIsWritten) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".txt";  // 255, the most a name may have
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList(dir.File(name), rows);
  ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{name});
}

TEST(ListWriter, FolderProblemsAreFailuresWithTheSystemsReason) {
  struct Case {
    const char* name;
    const char* path;  // inside the test's folder, which holds the file "file" and folder "sub"
    Cause cause;
  };
  const Case cases[] = {
      {"folder does not exist", "missing/stars.txt", Cause::NoSuchFolder},
      {"a file in place of the folder", "file/stars.txt", Cause::FileInPlaceOfFolder},
      {"the name of a folder", "sub", Cause::FolderInPlaceOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("file", "a file");
    // Both the file and the folder exist in every case, so the check of the names below also shows
    // that "missing" was not created.
    fs::create_directory(dir.path() / "sub");
    RowStore rows;
    rows.Append(kStar);
    const WriteOutcome outcome = WriteStarList(dir.File(c.path), rows);
    EXPECT_EQ(outcome.status, WriteStatus::Failed);
    EXPECT_EQ(outcome.reason, SystemReason(c.cause));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"file", "sub"}));
    // Given a folder's name, the writer must not put a file of its own choosing inside it.
    EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
    EXPECT_EQ(dir.Read("file"), "a file");
  }
}

}  // namespace
}  // namespace zarnak::testing
