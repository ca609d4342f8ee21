// zarnak-query on Windows: a catalogue read through a drive letter, as from the disc in drive
// e:.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/catalog_fixture.h"
#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

// Under Wine, the build maps e: to a folder of its own (the prefix's dosdevices/e:), as a
// disc in drive e: would be; the test puts a catalogue at its root. Skipped where e: is
// something else or nothing.
TEST(ZarnakQuery, ReadsTheCatalogueThroughTheDriveLetter) {
  const std::filesystem::path root = L"e:\\";
  if (GetDriveTypeW(L"e:\\") == DRIVE_NO_ROOT_DIR ||
      !std::filesystem::exists(root / "zarnak-test-drive"))
    GTEST_SKIP() << "no drive e: made for the tests";
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.path().filename() != "zarnak-test-drive") std::filesystem::remove_all(entry.path());
  TempDir copy;
  WriteTwoZones(copy);
  for (const auto& entry : std::filesystem::directory_iterator(copy.path()))
    std::filesystem::copy_file(entry.path(), root / entry.path().filename());

  const std::vector<std::string> rectangle = {"--ra1",  "5:30:0",  "--ra2",  "5:40:0",
                                              "--dec1", "-5:30:0", "--dec2", "+2:0:0"};
  auto run = [&](const std::string& catalog, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--catalog", catalog};
    args.insert(args.end(), rectangle.begin(), rectangle.end());
    args.insert(args.end(), more.begin(), more.end());
    return Query(copy, args);
  };
  const QueryRun onDrive = run("e:", {});
  const QueryRun inFolder = run(copy.str(), {});
  EXPECT_EQ(onDrive.status, 0) << onDrive.err;
  EXPECT_EQ(onDrive.out, inFolder.out);
  EXPECT_EQ(onDrive.err, "Matching entries: 3\n");
  EXPECT_EQ(onDrive.out.find('\r'), std::string::npos) << "standard output keeps its line ends";

  // A missing zone file on the drive is named as the program finds it: e:\zone0900.cat.
  std::filesystem::remove(root / "zone0900.cat");
  const QueryRun missing = run("e:", {});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("e:\\zone0900.cat"), std::string::npos) << missing.err;

  // The export file through the drive letter: the window's file, CR LF line ends.
  const QueryRun written = run(copy.str(), {"--output", "e:\\stars.txt"});
  EXPECT_EQ(written.status, 0) << written.err;
  const std::string file = TempDir::ReadFile("e:\\stars.txt");
  EXPECT_EQ(file.substr(0, 53), "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n");
  EXPECT_EQ(file.size(), 53u + 3 * 56u);
}

}  // namespace
}  // namespace zarnak::testing
