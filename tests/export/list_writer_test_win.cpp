// The list writer on Windows: a read-only file, a file that holds the temporary name, the names
// Windows reserves and a path past 260 characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "export/list_writer.h"
#include "system/windows_text.h"
#include "tests/export/list_writer_fixture.h"

namespace zarnak::testing {
namespace {

void SetReadOnly(const fs::path& file, bool on) {
  SetFileAttributesW(file.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

TEST(ListWriter, ReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string previous = "protected\r\n";
  dir.Write("stars.txt", previous);
  SetReadOnly(dir.File("stars.txt"), true);
  RowStore rows;
  FillVaried(rows, 10);
  // A fault injected at the first byte would show if writing had begun.
  WriteOptions options;
  options.failAfterBytes = 0;
  const WriteOutcome outcome = WriteStarList(dir.File("stars.txt"), rows, options);
  SetReadOnly(dir.File("stars.txt"), false);
  EXPECT_EQ(outcome.status, WriteStatus::Failed);
  EXPECT_EQ(outcome.reason, SystemMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(dir.Read("stars.txt"), previous);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"stars.txt"});
}

TEST(ListWriter, FilesHoldingTheTemporaryNamesAreLeftAlone) {
  TempDir dir;
  dir.Write("~stars.txt.0", "someone else's file");
  dir.Write("~stars.txt.1", "and another");
  RowStore rows;
  rows.Append(kStar);
  ASSERT_EQ(WriteStarList(dir.File("stars.txt"), rows).status, WriteStatus::Written);
  EXPECT_EQ(dir.Read("stars.txt"), Expected(rows));
  EXPECT_EQ(dir.Read("~stars.txt.0"), "someone else's file");
  EXPECT_EQ(dir.Read("~stars.txt.1"), "and another");
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"stars.txt", "~stars.txt.0", "~stars.txt.1"}));
}

TEST(ListWriter, NamesWindowsReservesCreateNothing) {
  // The names of devices that are not there (no such port) are no file's names.
  const char* names[] = {"a<b.txt",  "a>b.txt", "a:b.txt",    "a\"b.txt",  "a|b.txt",
                         "Com9.txt", "lpt9",    "stars.txt.", "stars.txt "};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    RowStore rows;
    rows.Append(kStar);
    // Joined as text: the path library would take "a:" for a drive.
    const WriteOutcome outcome = WriteStarList(dir.str() + "\\" + name, rows);
    EXPECT_EQ(outcome.status, WriteStatus::InvalidName) << outcome.reason;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A device that is there, as the system says, is written as it stands, as "> NUL" writes it:
// nothing is made beside it, in the working folder or in the folder named.
TEST(ListWriter, DevicesAreWrittenAsTheyStand) {
  TempDir dir;
  const std::string names[] = {"NUL", "nul", "\\\\.\\NUL", dir.str() + "\\NUL"};
  RowStore rows;
  rows.Append(kStar);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const WriteOutcome outcome = WriteStarList(name, rows);
    EXPECT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
    const WriteOutcome listed =
        WriteListFile(name, [](ByteSink& out) { return out.Write("a\r\n", 3); });
    EXPECT_EQ(listed.status, WriteStatus::Written) << listed.reason;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  EXPECT_FALSE(fs::exists("~NUL.0"));
}

TEST(ListWriter, PathLongerThan260CharactersIsWritten) {
  TempDir dir;
  fs::path folder = dir.path();
  for (int i = 0; i < 4; ++i) {
    folder /= std::wstring(60, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder.wstring()).c_str(), nullptr));
  }
  const fs::path file = folder / "stars.txt";
  ASSERT_GT(file.wstring().size(), 260u);
  RowStore rows;
  rows.Append(kStar);
  const WriteOutcome outcome = WriteStarList(Utf8(file.wstring()), rows);
  ASSERT_EQ(outcome.status, WriteStatus::Written) << outcome.reason;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(
      GetFileAttributesExW((L"\\\\?\\" + file.wstring()).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, Expected(rows).size());
  // Nothing else in the folder: no temporary file left behind.
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((L"\\\\?\\" + folder.wstring() + L"\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::set<std::wstring> names;
  do names.insert(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", L"stars.txt"}));
}

}  // namespace
}  // namespace zarnak::testing
